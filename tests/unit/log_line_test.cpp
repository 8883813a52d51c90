/*
 * Checks the log's time format and the line built around it. Times are FILETIME values, ticks of
 * 100 ns, which filetime_of makes from seconds since 1970 and, where given, extra ticks.
 */
#include "logging/log_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/utc_calendar.hpp"
#include "filetime_of.hpp"

namespace veyra {
namespace {

struct TimestampCase {
    const char* what;
    std::uint64_t filetime;
    const char* expected;
};

TEST(LogTimestamp, IsUtcCalendarTimeTruncatedToWholeSeconds) {
    // Times before 1970 are shown as the epoch. 86399 s is 23:59:59, and the extra ticks, one
    // short of a second, must not carry it into the next day. 4107542400 is the day after 28
    // February 2100, which would read 02-29 if every fourth year had a leap day. The last row has
    // its top bit set, so the value must be treated as unsigned.
    const TimestampCase cases[] = {
        {"the epoch", filetime_of(0), "1970-01-01 00:00:00"},
        {"FILETIME zero, long before 1970", 0, "1970-01-01 00:00:00"},
        {"one tick before 1970", UNIX_EPOCH_AS_FILETIME - 1, "1970-01-01 00:00:00"},
        {"last tick of a day", filetime_of(86399, TICKS_PER_SECOND - 1), "1970-01-01 23:59:59"},
        {"example of the log format", filetime_of(1741935909), "2025-03-14 07:05:09"},
        {"leap day of a year divisible by 4", filetime_of(1709164800), "2024-02-29 00:00:00"},
        {"leap day of a year divisible by 400", filetime_of(951782400), "2000-02-29 00:00:00"},
        {"1900-style century without leap day", filetime_of(4107542400), "2100-03-01 00:00:00"},
        {"end of year 9999", filetime_of(253402300799), "9999-12-31 23:59:59"},
        {"a five-digit year", filetime_of(253402300800), "10000-01-01 00:00:00"},
        {"the largest FILETIME", std::numeric_limits<std::uint64_t>::max(), "60056-05-28 05:36:10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_log_timestamp(c.filetime), c.expected) << c.what;
    }
}

TEST(LogLine, IsBracketedTimestampBlankMessageAndOneLineFeed) {
    EXPECT_EQ(format_log_line(filetime_of(1741935909), "veyra gestartet"), "[2025-03-14 07:05:09] veyra gestartet\n");
    // The message is taken byte for byte: UTF-8, brackets and even line breaks stay as given.
    EXPECT_EQ(format_log_line(filetime_of(0), "\xC3\xA4 [x]\r\n"), "[1970-01-01 00:00:00] \xC3\xA4 [x]\r\n\n");
    // The blank after the bracket stays even when no message follows.
    EXPECT_EQ(format_log_line(filetime_of(0), ""), "[1970-01-01 00:00:00] \n");
}

}  // namespace
}  // namespace veyra
