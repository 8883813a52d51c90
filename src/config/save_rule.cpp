#include "config/save_rule.hpp"

namespace veyra {

SaveStep save_step(const std::optional<FileSight>& seen, const FileSight& now, bool now_loads) {
    switch (now.state) {
        case FileState::Missing:
            return SaveStep::Write;  // nothing there to lose
        case FileState::Unreadable:
            return SaveStep::LeaveAlone;
        case FileState::Bytes:
            break;
    }
    if (!now_loads) {
        return SaveStep::KeepAsBroken;  // even when veyra loaded these very bytes: they are the user's
    }
    if (seen && *seen == now) {
        return SaveStep::Write;
    }
    return SaveStep::KeepAsExternal;
}

}  // namespace veyra
