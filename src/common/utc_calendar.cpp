/*
 * Splits a FILETIME into a day count and a second of the day, then finds the date by integer
 * arithmetic alone. Years are counted from 1 March, which puts the leap day last and gives the
 * months before it a regular pattern.
 */
#include "common/utc_calendar.hpp"

namespace veyra {
namespace {

struct CivilDate {
    std::uint64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day count since 1970-01-01 (days >= 0), by whole 400-year eras.
CivilDate civil_from_days(std::uint64_t days) {
    const std::uint64_t z = days + 719468;  // days since 0000-03-01
    const std::uint64_t era = z / 146097;
    const std::uint64_t day_of_era = z - era * 146097;
    const std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Five months from March have 153 days. Day 31 gives 157 / 153 = 1, April, and the next line
    // gives 31 - 31 + 1 = 1, its first day.
    const std::uint64_t month_from_march = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    // January and February end a year that began in March, so they belong to the next calendar
    // year.
    const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

UtcTime utc_time_from_filetime(std::uint64_t filetime) {
    const std::uint64_t seconds =
        filetime < UNIX_EPOCH_AS_FILETIME ? 0 : (filetime - UNIX_EPOCH_AS_FILETIME) / 10000000;
    const CivilDate date = civil_from_days(seconds / 86400);
    const auto second_of_day = static_cast<unsigned>(seconds % 86400);
    return {date.year, date.month, date.day, second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60};
}

}  // namespace veyra
