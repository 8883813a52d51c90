#pragma once

#include <cstdint>
#include <string>

namespace veyra {

// Why a config.toml's bytes are kept beside it before a save replaces them.
enum class KeptCopy {
    Broken,    // the file does not load
    External,  // the file loads, but veyra neither loaded nor wrote these bytes
    Previous,  // the file veyra loaded, whose comments or layout a full render would drop
};

// The name of a kept copy: "config.defekt-YYYYMMDD-HHMMSS.toml",
// "config.extern-YYYYMMDD-HHMMSS.toml" or "config.vorher-YYYYMMDD-HHMMSS.toml" (UTC) for the first attempt, then "...-HHMMSS-2.toml",
// "-3", ... for the later ones.
std::string kept_copy_name(KeptCopy kind, std::uint64_t filetime, unsigned attempt);

// The wildcard pattern that matches every name kept_copy_name gives for the kind.
std::string kept_copy_pattern(KeptCopy kind);

}  // namespace veyra
