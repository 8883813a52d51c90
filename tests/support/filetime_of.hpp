#pragma once

#include <cstdint>

#include "common/utc_calendar.hpp"

namespace veyra {

inline constexpr std::uint64_t TICKS_PER_SECOND = 10000000;

// The FILETIME count of a moment given in Unix seconds, so that calendar cases read as dates do.
inline std::uint64_t filetime_of(std::uint64_t unix_seconds, std::uint64_t extra_ticks = 0) {
    return UNIX_EPOCH_AS_FILETIME + unix_seconds * TICKS_PER_SECOND + extra_ticks;
}

}  // namespace veyra
