#include "config/cut_short_save.hpp"

#include <windows.h>

#include "config/file_primitives.hpp"
#include "config/save_rule.hpp"

namespace veyra {

bool clear_displaced(const std::wstring& target, const std::wstring& displaced,
                     const std::optional<std::wstring>& folder) {
    const std::optional<std::string> moved_aside = whole_file(displaced);
    const std::optional<std::string> current = whole_file(target);
    if (!moved_aside || !current) {
        return false;
    }
    if (holds_all_of(*current, *moved_aside) || find_kept_copy(folder, *moved_aside)) {
        remove_name(displaced);
        return true;
    }
    // Not what any save of veyra leaves there; what it holds is kept all the same.
    return move_to_copy_name(displaced, loads_as_config(*moved_aside) ? KeptCopy::External : KeptCopy::Broken,
                             folder)
        .ok();
}

// ReplaceFileW is two steps under Wine and Windows alike: it renames the target to the
// displaced name and only then the new text to the target. Cut short between the two, the
// displaced file is the only copy of config.toml: it is put back. The new text's temporary file
// goes in any case: it holds nothing that is not in config.toml or found again by the next run
// (the detected monitors), and it may be cut short itself.
void settle_cut_short_save(const std::wstring& target, TargetKind kind, const std::optional<std::wstring>& folder) {
    const ReplaceNames names = replace_names(target, kind);
    if (exists(names.displaced)) {
        // No MOVEFILE_REPLACE_EXISTING: a config.toml that is there holds bytes of its own.
        if (exists(target) || !MoveFileExW(names.displaced.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            (void)clear_displaced(target, names.displaced, folder);
        }
    }
    remove_name(names.temporary);
}

}  // namespace veyra
