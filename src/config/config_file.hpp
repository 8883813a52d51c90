#pragma once

#include <string>

#include "config/config.hpp"

namespace veyra {

// Reads config.toml; never fails: any problem is logged once and gives the default Config.
Config load_config(const std::string& path);

// Writes config.toml, creating its folder; failures are logged, never returned. A config.toml
// that does not load is first copied beside it (and left alone if that copy fails), and the
// new text replaces the old in one step, so a crash leaves one or the other whole.
void save_config(const std::string& path, const Config& config);

}  // namespace veyra
