#include "config/config_paths.hpp"

#include <cstdio>

#include "common/utc_calendar.hpp"

namespace veyra {

std::string broken_copy_name(std::uint64_t filetime, unsigned attempt) {
    const UtcTime t = utc_time_from_filetime(filetime);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04llu%02u%02u-%02u%02u%02u", static_cast<unsigned long long>(t.year),
                  t.month, t.day, t.hour, t.minute, t.second);
    std::string name = "config.defekt-";
    name += stamp;
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".toml";
    return name;
}

}  // namespace veyra
