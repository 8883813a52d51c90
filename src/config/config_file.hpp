#pragma once

#include <string>

#include "config/config.hpp"

namespace veyra {

// Reads config.toml; never fails: any problem is logged once and gives the default Config.
// Remembers what it saw there. First it puts right what a save cut short left: a config.toml
// moved aside is put back, and temporary files go once what they held stands elsewhere.
Config load_config(const std::string& path);

// Writes config.toml, creating its folder; failures are logged, never returned. Bytes there
// that veyra did not itself load or write are first kept in a copy beside it (and left alone
// if no copy can be made or they cannot be read). Copy and new text are written under
// temporary names first, so a save cut short at any moment leaves the old file or the new one
// whole (with the next load's help), and no partial copy.
void save_config(const std::string& path, const Config& config);

}  // namespace veyra
