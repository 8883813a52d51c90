#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.hpp"

namespace veyra {

enum class FileState {
    Missing,     // nothing stands at the name
    Unreadable,  // something stands there, but its bytes could not be read
    Bytes,       // read whole
};

// What one look at config.toml found.
struct FileSight {
    FileState state = FileState::Missing;
    std::string bytes;  // only for FileState::Bytes
    friend bool operator==(const FileSight&, const FileSight&) = default;
};

enum class SaveStep {
    Write,           // replace (or create) config.toml at once
    KeepAsBroken,    // copy its bytes beside it as a file that does not load, then replace
    KeepAsExternal,  // copy its bytes beside it as changed outside veyra, then replace
    LeaveAlone,      // its bytes cannot be read now, so they cannot be kept: do not replace
};

// Bytes in config.toml that veyra did not itself load or write are never replaced without a
// copy beside them. `seen` is what the Config's last load or successful save saw there (nothing
// when its holder never looked), `now` what stands there just before this save, and `now_loads`
// whether those bytes load as a Config.
SaveStep save_step(const std::optional<FileSight>& seen, const FileSight& now, bool now_loads);

// Whether `later` is `earlier` with any number of monitor entries added after its own and every
// other key the same. The one comparison of two configurations that saving makes: it is Config's
// equality over every key, so a key that Config gains is compared with the rest.
bool adds_only_monitors(const Config& later, const Config& earlier);

// Whether config.toml's bytes `later` hold everything that `earlier` held: the same bytes
// followed by any others (a save that appended entries), or, for an `earlier` that is exactly
// veyra's own render of what it loads as, a file that loads as that configuration with monitor
// entries added (a whole new render). A file a save moved
// aside may go once this holds; comments, unknown keys and layout stand only in their bytes.
bool holds_all_of(std::string_view later, std::string_view earlier);

// Whether the bytes are UTF-8 text that loads as a Config.
bool loads_as_config(std::string_view bytes);

}  // namespace veyra
