#pragma once

#include <string>

#include "config/config.hpp"

namespace veyra {

// Reads config.toml; never fails: any problem is logged once and gives the default Config.
Config load_config(const std::string& path);

// Writes config.toml, creating its folder; failures are logged, never returned.
void save_config(const std::string& path, const Config& config);

}  // namespace veyra
