#pragma once

#include <cstdint>
#include <string>

namespace veyra {

// The name under which a config.toml that does not load is kept beside it:
// "config.defekt-YYYYMMDD-HHMMSS.toml" (UTC) for the first attempt, then "...-HHMMSS-2.toml",
// "-3", ... for the later ones.
std::string broken_copy_name(std::uint64_t filetime, unsigned attempt);

}  // namespace veyra
