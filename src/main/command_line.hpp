#pragma once

#include <string>
#include <vector>

namespace veyra {

// How a start runs: in the tray, or one job and then the end.
enum class RunMode {
    Tray,
    ApplyNow,           // "--apply-now": apply once
    SaveCurrent,        // "--save-current": take the current layout into config.toml once
    AutostartOn,        // "--autostart-on": write the shortcut in the Startup folder
    AutostartOff,       // "--autostart-off": remove it
    AutostartConflict,  // both autostart flags: neither is done
    Quit,               // "--quit": end the instance that runs in the tray
};

// The mode the arguments ask for. A flag counts only as an exact whole argument, anywhere (the
// program path included); every other argument is ignored. The autostart flags win over every
// other flag, and "--quit" over the rest; of "--save-current" and "--apply-now", "--save-current"
// wins, since it changes nothing on the screen and so is the safer of the two.
RunMode run_mode(const std::vector<std::u16string>& arguments);

// Whether the mode runs as the one instance of veyra: takes the single-instance lock and loads
// config.toml. The autostart and quit modes do neither, so that they work beside a running veyra.
bool runs_as_instance(RunMode mode);

}  // namespace veyra
