#include "config/cut_short_save_win.hpp"

#include <windows.h>

#include "common/wide_text_win.hpp"
#include "config/save_rule.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// Keeps the file as a copy of the kind and says where, or where it stays.
bool keep_displaced(const std::wstring& displaced, KeptCopy kind, const CopyPlace& copies) {
    const bool broken = kind == KeptCopy::Broken;
    const Result<std::wstring> copy = keep_as_copy(displaced, kind, copies.folder, copies.staging);
    if (copy) {
        write_log(broken ? log_text::BROKEN_KEPT : log_text::EXTERNAL_KEPT, {from_wide(copy.value())});
    } else {
        write_log(broken ? log_text::BROKEN_DISPLACED_NOT_KEPT : log_text::EXTERNAL_DISPLACED_NOT_KEPT,
                  {from_wide(displaced), copy.error()});
    }
    return copy.ok();
}

}  // namespace

bool settle_displaced(const std::wstring& displaced, const std::wstring& target,
                      const std::optional<std::string>& decided_on, const CopyPlace& copies) {
    QuietFile moved_aside = open_quiet(displaced);
    if (moved_aside.error == ERROR_FILE_NOT_FOUND || moved_aside.error == ERROR_PATH_NOT_FOUND) {
        return true;
    }
    if (moved_aside.error != ERROR_SUCCESS) {
        // Another program writes to it, or keeps it from going: whatever it holds is the user's.
        return keep_displaced(displaced, KeptCopy::External, copies);
    }
    const std::string& bytes = moved_aside.bytes;
    bool elsewhere = false;
    if (decided_on) {
        elsewhere = bytes == *decided_on;
    } else {
        const std::optional<std::string> current = whole_file(target);
        if (!current) {
            return false;  // what it holds cannot be told apart from the target's yet
        }
        elsewhere = holds_all_of(*current, bytes);
    }
    if (!elsewhere) {
        if (const auto existing = find_kept_copy(copies.folder, bytes)) {
            if (decided_on) {  // an edit that landed during this save: the user learns where it is
                write_log(log_text::COPY_EXISTS, {from_wide(*existing)});
            }
            elsewhere = true;
        }
    }
    if (elsewhere) {
        return remove_quiet(moved_aside);
    }
    const KeptCopy kind = loads_as_config(bytes) ? KeptCopy::External : KeptCopy::Broken;
    moved_aside.file.reset();  // a rename needs the file not held so
    return keep_displaced(displaced, kind, copies);
}

// ReplaceFileW is two steps under Wine and Windows alike: it renames the target to the
// displaced name and only then the new text to the target. Cut short between the two, the
// displaced file is the only copy of config.toml: it is put back. The new text's temporary file
// goes in any case: it holds nothing that is not in config.toml or found again by the next run
// (the detected monitors), and it may be cut short itself.
void settle_cut_short_save(const std::wstring& target, TargetKind kind, const CopyPlace& copies) {
    const ReplaceNames names = replace_names(target, kind);
    if (exists(names.displaced)) {
        // No MOVEFILE_REPLACE_EXISTING: a config.toml that is there holds bytes of its own.
        if (exists(target) || !MoveFileExW(names.displaced.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            (void)settle_displaced(names.displaced, target, std::nullopt, copies);
        }
    }
    remove_name(names.temporary);
}

}  // namespace veyra
