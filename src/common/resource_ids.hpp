#pragma once

#include "resource_ids.h"

namespace veyra {

// The icon group in veyra.exe's resources.
inline constexpr int ICON_RESOURCE_ID = VEYRA_ICON_RESOURCE_ID;

}  // namespace veyra
