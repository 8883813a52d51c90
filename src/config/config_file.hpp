#pragma once

#include <string>

#include "config/config.hpp"

namespace veyra {

// Reads config.toml; never fails: any problem is logged once and gives the default Config.
// Remembers what it saw there, and removes what a save cut short left beside it.
Config load_config(const std::string& path);

// Writes config.toml, creating its folder; failures are logged, never returned. Bytes there
// that veyra did not itself load or write are first kept in a copy beside it (and left alone
// if no copy can be made or they cannot be read); the new text replaces the old in one step,
// so a crash leaves one or the other whole.
void save_config(const std::string& path, const Config& config);

}  // namespace veyra
