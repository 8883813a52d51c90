/*
 * Checks the conversion of a FILETIME count, in ticks of 100 nanoseconds since 1601, into UTC
 * calendar fields from year to second.
 */
#include "common/utc_calendar.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "filetime_of.hpp"

namespace veyra {
namespace {

TEST(UtcTime, GivesTheCalendarFieldsOfAFiletimeCount) {
    struct Case {
        const char* what;
        std::uint64_t filetime;
        UtcTime expected;
    };
    // Counts before 1970 give the start of 1970. Parts of a second are cut off, not rounded: 86399
    // seconds and all but one tick of the next stay at 23:59:59. The largest count needs all 64
    // bits and would turn negative in a signed type.
    const Case cases[] = {
        {"FILETIME zero, long before 1970", 0, {1970, 1, 1, 0, 0, 0}},
        {"last tick of the first day", filetime_of(86399, TICKS_PER_SECOND - 1), {1970, 1, 1, 23, 59, 59}},
        {"a morning in March", filetime_of(1741935909), {2025, 3, 14, 7, 5, 9}},
        {"leap day of a year divisible by 400", filetime_of(951782400), {2000, 2, 29, 0, 0, 0}},
        {"a century year without leap day", filetime_of(4107542400), {2100, 3, 1, 0, 0, 0}},
        {"the last second of a year", filetime_of(1735689599), {2024, 12, 31, 23, 59, 59}},
        {"the largest FILETIME", std::numeric_limits<std::uint64_t>::max(), {60056, 5, 28, 5, 36, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc_time_from_filetime(c.filetime), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace veyra
