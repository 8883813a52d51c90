#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veyra {

// The folder part of a Windows path: everything before its last '\' or '/', keeping the
// separator where it makes a root ("C:\config.toml" gives "C:\"). Nothing for a bare name or a
// root itself; otherwise always shorter than the path.
std::optional<std::string> containing_folder(std::string_view path);

// The name under which a config.toml that does not load is kept beside it:
// "config.defekt-YYYYMMDD-HHMMSS.toml" (UTC) for the first attempt, then "...-HHMMSS-2.toml",
// "-3", ... for the later ones.
std::string broken_copy_name(std::uint64_t filetime, unsigned attempt);

}  // namespace veyra
