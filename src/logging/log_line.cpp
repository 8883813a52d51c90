/*
 * Turns a time and a message into one finished log line: the time is split into UTC calendar
 * fields, written at fixed widths, and set in brackets before the message.
 */
#include "logging/log_line.hpp"

#include "common/text_convert.hpp"
#include "common/utc_calendar.hpp"

namespace veyra {

std::string format_log_timestamp(std::uint64_t filetime) {
    const UtcTime t = utc_time_from_filetime(filetime);
    std::string text;
    append_decimal(text, t.year, 4);
    text += '-';
    append_decimal(text, t.month, 2);
    text += '-';
    append_decimal(text, t.day, 2);
    text += ' ';
    append_decimal(text, t.hour, 2);
    text += ':';
    append_decimal(text, t.minute, 2);
    text += ':';
    append_decimal(text, t.second, 2);
    return text;
}

std::string format_log_line(std::uint64_t filetime, std::string_view message) {
    std::string line;
    // 23 is the fixed part: 1 for "[", 19 for the timestamp, 2 for "] " and 1 for the newline.
    line.reserve(message.size() + 23);
    line += '[';
    line += format_log_timestamp(filetime);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

}  // namespace veyra
