#pragma once

#include <windows.h>

#include <cstdint>

#include "common/resource_ids.hpp"
#include "main/app_state.hpp"

namespace veyra {

inline constexpr std::uintptr_t TRAY_START_TIMER_ID = 3;
inline constexpr UINT TRAY_START_DELAY_MS = 4000;
inline constexpr std::uintptr_t MENU_POLL_TIMER_ID = 2;
inline constexpr UINT MENU_POLL_INTERVAL_MS = 150;

// The tray-start action, run once by timer 3 about four seconds after start.
void start_tray(AppState& state);

// Takes the icon out of the tray slot, if there is one, and removes it from the notification area.
void remove_tray();

}  // namespace veyra
