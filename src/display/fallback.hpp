#pragma once

#include <windows.h>

#include <optional>

#include "common/result.hpp"
#include "display/display_api.hpp"
#include "display/display_mode.hpp"

namespace veyra {

// Sets one monitor's mode through the GDI display settings of its path's source: the current
// mode with only width and height changed, and the refresh rate and orientation where the mode
// names them, applied at once. Nothing when the source's device name cannot be obtained (that
// failure is logged); otherwise success or an error text.
std::optional<Result<void>> change_resolution_per_monitor(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path,
                                                          const DisplayMode& mode);

}  // namespace veyra
