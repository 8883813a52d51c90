#pragma once

#include "display/display_api_win.hpp"

namespace veyra {

// The whole program, from start-up to the end of the message loop, with every display call of
// the run going through the given interface. Returns the process's exit code: 0, except 1 for
// an autostart or quit flag that did not achieve what it asked for.
int run_veyra(DisplayApi& display);

}  // namespace veyra
