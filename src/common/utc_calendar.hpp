#pragma once

#include <cstdint>

namespace veyra {

// FILETIME of 1970-01-01 00:00:00 UTC, in 100 ns units since 1601-01-01.
inline constexpr std::uint64_t UNIX_EPOCH_AS_FILETIME = 116444736000000000ULL;

// A moment as calendar fields, in UTC and the proleptic Gregorian calendar.
struct UtcTime {
    std::uint64_t year;
    unsigned month;   // 1 to 12
    unsigned day;     // 1 to 31
    unsigned hour;    // 0 to 23
    unsigned minute;  // 0 to 59
    unsigned second;  // 0 to 59
    friend bool operator==(const UtcTime&, const UtcTime&) = default;
};

// The calendar fields of a FILETIME count; times before 1970 count as 1970-01-01 00:00:00 and
// fractions of a second are dropped.
UtcTime utc_time_from_filetime(std::uint64_t filetime);

}  // namespace veyra
