#pragma once

#include <cstdint>
#include <string>

namespace veyra {

// Where a monitor's desktop stands in an arrangement: the monitor's id and the desktop's top-left
// corner. A stored layout's positions are relative; an arrangement to set has its main monitor at
// (0, 0).
struct LayoutPosition {
    std::string deviceid;
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const LayoutPosition&, const LayoutPosition&) = default;
};

}  // namespace veyra
