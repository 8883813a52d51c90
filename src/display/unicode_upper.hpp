#pragma once

#include <string>
#include <string_view>

namespace veyra {

// Full Unicode upper-case mapping of UTF-8 text (unconditional mappings; "ß" becomes "SS").
std::string to_upper_full(std::string_view text);

}  // namespace veyra
