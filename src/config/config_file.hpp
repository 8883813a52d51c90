#pragma once

#include <optional>
#include <string>

#include "config/config.hpp"
#include "config/save_rule.hpp"

namespace veyra {

// A Config with what config.toml held when its holder last loaded or saved it: a save replaces
// only bytes that the holder itself loaded or wrote.
struct StoredConfig {
    Config config;
    std::optional<FileSight> seen;  // nothing: never looked at
    // What seen's bytes load as, when they do: a save that finds them unchanged need not parse
    // them again.
    std::optional<Config> seen_config;
};

// Reads config.toml; never fails: any problem is logged once and gives the default Config.
// First it puts right what a save cut short left: a config.toml moved aside is put back, and
// temporary files go once what they held stands elsewhere.
StoredConfig load_config(const std::string& path);

// Writes stored.config to config.toml, creating its folder; failures are logged, never
// returned. Bytes there that the holder did not itself load or write are first kept in a copy
// beside it (and left alone if no copy can be made or they cannot be read). Copy and new text
// are written under temporary names first, so a save cut short at any moment leaves the old
// file or the new one whole (with the next load's help), and no partial copy. After a
// successful save, stored.seen is the text written, and the result is true.
bool save_config(const std::string& path, StoredConfig& stored);

}  // namespace veyra
