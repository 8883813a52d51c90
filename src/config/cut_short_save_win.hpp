#pragma once

#include <optional>
#include <string>

#include "config/file_primitives_win.hpp"

namespace veyra {

// Where kept copies go: the folder, and the name beside config.toml that a copy is written to
// before it takes its own name.
struct CopyPlace {
    std::optional<std::wstring> folder;
    std::wstring staging;
};

// A file that a save moved aside on its way out stands at `displaced`, beside the target. It goes
// when what it holds stands elsewhere: it is `decided_on` (the bytes that the save that moved
// it aside decided to replace), or, when that is not known, the target holds all of it; or a kept
// copy holds it. Otherwise it becomes a kept copy itself, with its line. It is looked at while no
// other program can write to it: one that still writes to it (an editor that writes in parts)
// has it kept, whatever it holds now, and the later parts reach the copy. False when it is still
// there (its line, if any, says so).
bool settle_displaced(const std::wstring& displaced, const std::wstring& target,
                      const std::optional<std::string>& decided_on, const CopyPlace& copies);

// Puts right what a save cut short (the process killed, the power gone) left beside the
// target under the names a save of that kind of target uses, and touches no other name; kept
// copies go to the folder.
void settle_cut_short_save(const std::wstring& target, TargetKind kind, const CopyPlace& copies);

}  // namespace veyra
