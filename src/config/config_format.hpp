#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "config/config.hpp"

namespace veyra {

// The deepest nesting parse_config hands to toml++ (see nesting_guard.hpp): far deeper than any
// config.toml and than toml++'s own limit for nested arrays and inline tables (256), far below
// what the stack can take.
inline constexpr std::size_t MAX_NESTING_DEPTH = 512;

// takes:  the whole text of a config.toml (UTF-8, a leading byte-order mark is skipped)
// gives:  the Config it describes: absent keys take their defaults, unknown keys are ignored
// fails:  as a whole, on any syntax error, duplicate key or table, wrong type, value out of
//         range or missing required field; the error names what and where (line, column)
Result<Config> parse_config(std::string_view text);

// The config.toml text for a Config, in the one fixed layout (see config_format.cpp). Fails for
// a Config that parse_config would not give back, with the error parse_config would name
// without its position: a text that is not valid UTF-8 (which no file could carry), a refresh or
// rotation out of range, a layout without positions, with a device id twice or with a primary
// that names none of them. So no text it gives fails to load.
Result<std::string> render_config(const Config& config);

// The text render_config gives for the entries from `first` on, each after the one before:
// per entry an empty line, "[[monitors]]" and its key lines. Fails as render_config does.
Result<std::string> render_monitor_entries(const std::vector<MonitorConfig>& monitors, std::size_t first);

}  // namespace veyra
