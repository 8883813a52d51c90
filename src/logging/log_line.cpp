#include "logging/log_line.hpp"

#include <cstdio>

#include "common/utc_calendar.hpp"

namespace veyra {

std::string format_log_timestamp(std::uint64_t filetime) {
    const UtcTime t = utc_time_from_filetime(filetime);
    char text[48];
    std::snprintf(text, sizeof text, "%04llu-%02u-%02u %02u:%02u:%02u", static_cast<unsigned long long>(t.year),
                  t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::string format_log_line(std::uint64_t filetime, std::string_view message) {
    std::string line;
    line.reserve(message.size() + 23);
    line += '[';
    line += format_log_timestamp(filetime);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

}  // namespace veyra
