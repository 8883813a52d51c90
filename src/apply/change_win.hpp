#pragma once

#include "apply/wanted_state.hpp"
#include "display/display_api_win.hpp"

namespace veyra {

// Sets the wanted modes and arrangement: one query, one joint SetDisplayConfig change of the whole
// desktop, one read-back; what it did not set goes the per-monitor route, which is read back
// once more. Then the scaling and HDR (see set_wanted_settings), and after a switch of HDR the
// modes read back once more. Then one line per wanted mode, in order, the layout's line, and
// one line per wanted setting.
void set_wanted_state(DisplayApi& api, const WantedState& wanted);

}  // namespace veyra
