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
        return RunMode::AutostartConflict;
    }
    if (autostart_on) {
        return RunMode::AutostartOn;
    }
    if (autostart_off) {
        return RunMode::AutostartOff;
    }
    if (has_flag(arguments, u"--quit")) {
        return RunMode::Quit;
    }
    if (has_flag(arguments, u"--save-current")) {
        return RunMode::SaveCurrent;
    }
    if (has_flag(arguments, u"--apply-now")) {
        return RunMode::ApplyNow;
    }
    return RunMode::Tray;
}

bool runs_as_instance(RunMode mode) {
    switch (mode) {
        case RunMode::Tray:
        case RunMode::ApplyNow:
        case RunMode::SaveCurrent:
            return true;
        case RunMode::AutostartOn:
        case RunMode::AutostartOff:
        case RunMode::AutostartConflict:
        case RunMode::Quit:
            break;
    }
    return false;
}

}  // namespace veyra
