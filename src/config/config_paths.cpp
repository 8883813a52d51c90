#include "config/config_paths.hpp"

#include <cstdio>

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
    return "config.extern-";
}

}  // namespace

std::string kept_copy_name(KeptCopy kind, std::uint64_t filetime, unsigned attempt) {
    const UtcTime t = utc_time_from_filetime(filetime);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04llu%02u%02u-%02u%02u%02u", static_cast<unsigned long long>(t.year),
                  t.month, t.day, t.hour, t.minute, t.second);
    std::string name = stem(kind);
    name += stamp;
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".toml";
    return name;
}

std::string kept_copy_pattern(KeptCopy kind) {
    return std::string(stem(kind)) + "*.toml";
}

}  // namespace veyra
