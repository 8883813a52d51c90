#pragma once

#include <string>
#include <string_view>

namespace veyra {

// Full Unicode upper-case mapping of UTF-8 text (unconditional mappings; "ß" becomes "SS"), so
// the result may be longer than the input. Invalid UTF-8 sequences become U+FFFD.
std::string to_upper_full(std::string_view text);

// The upper case of one UTF-16 unit, one unit for one: its mapping where that is a single
// character of the Basic Multilingual Plane, the unit itself otherwise (a surrogate, "ß").
char16_t to_upper_unit(char16_t unit);

}  // namespace veyra
