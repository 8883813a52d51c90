#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veyra {

// "YYYY-MM-DD hh:mm:ss" in UTC; times before 1970 count as 1970-01-01 00:00:00 and fractions
// of a second are dropped.
std::string format_log_timestamp(std::uint64_t filetime);

// "[timestamp] message\n"; the message is taken byte for byte.
std::string format_log_line(std::uint64_t filetime, std::string_view message);

}  // namespace veyra
