#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "display/display_api_win.hpp"

namespace veyra {

// The active paths and their mode records from one query, kept byte for byte as Windows wrote
// them; the paths refer to the modes by index.
struct DisplayPathSnapshot {
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

// One sizing call and one query with QDC_ONLY_ACTIVE_PATHS, never retried; a failure is logged
// here and gives nothing.
std::optional<DisplayPathSnapshot> query_display_paths(DisplayApi& api);

// Whether two of the snapshot's paths show one source (the same adapter and source id): a clone
// group.
bool shares_a_source(const DisplayPathSnapshot& snapshot);

// The source mode the path refers to; nullptr when its index is invalid or out of range, or the
// record there is no source mode.
DISPLAYCONFIG_SOURCE_MODE* source_mode_of(DisplayPathSnapshot& snapshot, const DISPLAYCONFIG_PATH_INFO& path);

}  // namespace veyra
