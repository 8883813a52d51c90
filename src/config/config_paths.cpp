#include "config/config_paths.hpp"

#include "logging/log_line.hpp"

namespace veyra {

std::string broken_copy_name(std::uint64_t filetime, unsigned attempt) {
    std::string stamp;  // "YYYY-MM-DD hh:mm:ss" becomes "YYYYMMDD-hhmmss"
    for (const char c : format_log_timestamp(filetime)) {
        if (c == ' ') {
            stamp += '-';
        } else if (c != '-' && c != ':') {
            stamp += c;
        }
    }
    std::string name = "config.defekt-" + stamp;
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += ".toml";
    return name;
}

}  // namespace veyra
