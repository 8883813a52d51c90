#include "main/command_line.hpp"

#include <algorithm>

namespace veyra {
namespace {

bool has_flag(const std::vector<std::u16string>& arguments, std::u16string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

}  // namespace

RunMode run_mode(const std::vector<std::u16string>& arguments) {
    const bool autostart_on = has_flag(arguments, u"--autostart-on");
    const bool autostart_off = has_flag(arguments, u"--autostart-off");
    if (autostart_on && autostart_off) {
        return RunMode::autostart_conflict;
    }
    if (autostart_on) {
        return RunMode::autostart_on;
    }
    if (autostart_off) {
        return RunMode::autostart_off;
    }
    if (has_flag(arguments, u"--quit")) {
        return RunMode::quit;
    }
    if (has_flag(arguments, u"--save-current")) {
        return RunMode::save_current;
    }
    if (has_flag(arguments, u"--apply-now")) {
        return RunMode::apply_now;
    }
    return RunMode::tray;
}

bool runs_as_instance(RunMode mode) {
    switch (mode) {
        case RunMode::tray:
        case RunMode::apply_now:
        case RunMode::save_current:
            return true;
        case RunMode::autostart_on:
        case RunMode::autostart_off:
        case RunMode::autostart_conflict:
        case RunMode::quit:
            break;
    }
    return false;
}

}  // namespace veyra
