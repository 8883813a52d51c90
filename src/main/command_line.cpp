/*
 * Turns the arguments into one RunMode and, for a layout start, the layout's name. The name's
 * position is settled first, because every flag search must skip it; the chain of tests then sets
 * the precedence, and with no flag found the mode keeps its default.
 */
#include "main/command_line.hpp"

#include <algorithm>
#include <string_view>

namespace veyra {

CommandLine parse_command_line(const std::vector<std::u16string>& arguments) {
    // The argument after the first "--layout" is its name, and no flag.
    const auto layout = std::find(arguments.begin(), arguments.end(), u"--layout");
    // Equals the end both without "--layout" and when it comes last, so the name then stays empty.
    const auto name = layout == arguments.end() ? layout : layout + 1;
    const auto has_flag = [&](std::u16string_view flag) {
        for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
            // Skips by position, not by text: in "--layout --quit --quit" the first "--quit" is
            // the name and the second still counts.
            if (argument != name && *argument == flag) {
                return true;
            }
        }
        return false;
    };
    CommandLine command;
    if (name != arguments.end()) {
        command.layout_name = *name;
    }
    const bool autostart_on = has_flag(u"--autostart-on");
    const bool autostart_off = has_flag(u"--autostart-off");
    if (autostart_on && autostart_off) {
        command.mode = RunMode::AutostartConflict;
    } else if (autostart_on) {
        command.mode = RunMode::AutostartOn;
    } else if (autostart_off) {
        command.mode = RunMode::AutostartOff;
    } else if (has_flag(u"--quit")) {
        command.mode = RunMode::Quit;
    } else if (layout != arguments.end()) {
        // A name given as "" is treated like a missing one.
        command.mode = command.layout_name.empty() ? RunMode::LayoutUnnamed : RunMode::Layout;
    } else if (has_flag(u"--save-current")) {
        command.mode = RunMode::SaveCurrent;
    } else if (has_flag(u"--apply-now")) {
        command.mode = RunMode::ApplyNow;
    }
    // Keeps the name empty in other modes: "--layout Desk --quit" gives Quit without a name.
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
