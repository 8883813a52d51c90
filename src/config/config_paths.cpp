/*
 * Builds the names of kept copies and the wildcard that finds them again, both from one shared
 * stem per kind, so a changed stem changes both together.
 */
#include "config/config_paths.hpp"

#include "common/text_convert.hpp"
#include "common/utc_calendar.hpp"

namespace veyra {
namespace {

const char* stem(KeptCopy kind) {
    switch (kind) {
        case KeptCopy::Broken:
            return "config.defekt-";
        case KeptCopy::External:
            return "config.extern-";
        case KeptCopy::Previous:
            return "config.vorher-";
    }
    // Reached only by a value outside the enumerators, where running off the end would be
    // undefined.
    return "config.extern-";
}

}  // namespace

std::string kept_copy_name(KeptCopy kind, std::uint64_t filetime, unsigned attempt) {
    const UtcTime t = utc_time_from_filetime(filetime);
    std::string name = stem(kind);
    // Largest unit first at fixed width, so one kind's names sort by time.
    append_decimal(name, t.year, 4);
    append_decimal(name, t.month, 2);
    append_decimal(name, t.day, 2);
    name += '-';
    append_decimal(name, t.hour, 2);
    append_decimal(name, t.minute, 2);
    append_decimal(name, t.second, 2);
    // Attempts 0 and 1 give the same name.
    if (attempt > 1) {
        name += '-';
        name += decimal_text(attempt);
    }
    name += ".toml";
    return name;
}

std::string kept_copy_pattern(KeptCopy kind) {
    return std::string(stem(kind)) + "*.toml";
}

}  // namespace veyra
