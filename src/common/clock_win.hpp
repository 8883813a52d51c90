#pragma once

#include <windows.h>

#include <cstdint>

namespace veyra {

// The precise system time (UTC) as a FILETIME count: 100 ns units since 1601-01-01.
inline std::uint64_t precise_system_time() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace veyra
