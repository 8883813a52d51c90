#include "config/config_file.hpp"

namespace veyra {

// Stand-in until the reader and writer exist: always the defaults, nothing written.
Config load_config(const std::string& /*path*/) {
    return Config{};
}

void save_config(const std::string& /*path*/, const Config& /*config*/) {}

}  // namespace veyra
