#include "main/command_line.hpp"

#include <algorithm>

namespace veyra {
namespace {

bool has_flag(const std::vector<std::u16string_view>& arguments, std::u16string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::u16string>& arguments) {
    std::vector<std::u16string_view> flags;
    bool layout = false;
    CommandLine command;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!layout && arguments[i] == u"--layout") {
            layout = true;
            if (i + 1 < arguments.size()) {
                command.layout_name = arguments[++i];
            }
            continue;
        }
        flags.push_back(arguments[i]);
    }
    const bool autostart_on = has_flag(flags, u"--autostart-on");
    const bool autostart_off = has_flag(flags, u"--autostart-off");
    if (autostart_on && autostart_off) {
        command.mode = RunMode::AutostartConflict;
    } else if (autostart_on) {
        command.mode = RunMode::AutostartOn;
    } else if (autostart_off) {
        command.mode = RunMode::AutostartOff;
    } else if (has_flag(flags, u"--quit")) {
        command.mode = RunMode::Quit;
    } else if (layout) {
        command.mode = command.layout_name.empty() ? RunMode::LayoutUnnamed : RunMode::Layout;
    } else if (has_flag(flags, u"--save-current")) {
        command.mode = RunMode::SaveCurrent;
    } else if (has_flag(flags, u"--apply-now")) {
        command.mode = RunMode::ApplyNow;
    }
    if (command.mode != RunMode::Layout) {
        command.layout_name.clear();
    }
    return command;
}

RunMode run_mode(const std::vector<std::u16string>& arguments) {
    return parse_command_line(arguments).mode;
}

bool runs_as_instance(RunMode mode) {
    switch (mode) {
        case RunMode::Tray:
        case RunMode::ApplyNow:
        case RunMode::SaveCurrent:
        case RunMode::Layout:
            return true;
        case RunMode::LayoutUnnamed:
        case RunMode::AutostartOn:
        case RunMode::AutostartOff:
        case RunMode::AutostartConflict:
        case RunMode::Quit:
            break;
    }
    return false;
}

}  // namespace veyra
