#pragma once

#include <string>
#include <string_view>

namespace veyra {

// Full Unicode upper-case mapping of UTF-8 text (unconditional mappings; "ß" becomes "SS"), so
// the result may be longer than the input. Invalid UTF-8 sequences become U+FFFD.
std::string to_upper_full(std::string_view text);

}  // namespace veyra
