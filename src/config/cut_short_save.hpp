#pragma once

#include <optional>
#include <string>

#include "config/file_primitives.hpp"

namespace veyra {

// A file that a save moved aside stands at `displaced`, beside the target: it goes when
// everything it held is in the target or in a kept copy in the folder; otherwise it becomes a
// kept copy itself. False when it is still there (it cannot be read, or no copy's name could
// be given to it).
bool clear_displaced(const std::wstring& target, const std::wstring& displaced,
                     const std::optional<std::wstring>& folder);

// Puts right what a save cut short (the process killed, the power gone) left beside the
// target under the names a save of that kind of target uses, and touches no other name; kept
// copies go to the folder.
void settle_cut_short_save(const std::wstring& target, TargetKind kind, const std::optional<std::wstring>& folder);

}  // namespace veyra
