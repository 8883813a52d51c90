#pragma once

#include <string>
#include <vector>

namespace veyra {

// How a start runs: in the tray, or one job and then the end.
enum class RunMode {
    tray,
    apply_now,     // "--apply-now": apply once
    save_current,  // "--save-current": take the current layout into config.toml once
};

// The mode the arguments ask for. A flag counts only as an exact whole argument, anywhere (the
// program path included); with both flags "--save-current" wins, since it changes nothing on
// the screen and so is the safer of the two. Every other argument is ignored.
RunMode run_mode(const std::vector<std::u16string>& arguments);

}  // namespace veyra
