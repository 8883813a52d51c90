#pragma once

#include <string>
#include <vector>

namespace veyra {

// How a start runs: in the tray, or one job and then the end.
enum class RunMode {
    Tray,
    ApplyNow,           // "--apply-now": apply once
    SaveCurrent,        // "--save-current": take the current layout into config.toml once
    Layout,             // "--layout NAME": that layout in force, in the running veyra or applied once
    LayoutUnnamed,      // "--layout" with no name after it: nothing is done
    AutostartOn,        // "--autostart-on": write the shortcut in the Startup folder
    AutostartOff,       // "--autostart-off": remove it
    AutostartConflict,  // both autostart flags: neither is done
    Quit,               // "--quit": end the instance that runs in the tray
};

// What the arguments ask for: the mode, and for "--layout" the name.
struct CommandLine {
    RunMode mode = RunMode::Tray;
    std::u16string layout_name;
};

// A flag counts only as an exact whole argument, anywhere (the program path included); every
// other argument is ignored. The argument after the first "--layout" is its name, whatever it
// says, and no flag; an empty one is none. The autostart flags win over every other flag,
// "--quit" over the rest, then "--layout"; of "--save-current" and "--apply-now",
// "--save-current" wins, since it changes nothing on the screen and so is the safer of the two.
CommandLine parse_command_line(const std::vector<std::u16string>& arguments);

// The mode alone.
RunMode run_mode(const std::vector<std::u16string>& arguments);

// Whether the mode runs as the one instance of veyra: takes the single-instance lock and loads
// config.toml. The autostart and quit modes do neither, so that they work beside a running veyra;
// nor does "--layout" without a name.
bool runs_as_instance(RunMode mode);

}  // namespace veyra
