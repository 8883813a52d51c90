#pragma once

#include <string_view>

namespace veyra {

// Whether two paths name the same file as Windows compares names: as long as each other and
// equal unit by unit once each UTF-16 unit is upper-cased one for one ("ä" is "Ä", "ß" is not
// "SS").
bool same_windows_path(std::u16string_view a, std::u16string_view b);

// The shortcut veyra.lnk in the user's Startup folder, which starts veyra with Windows
// (autostart_win.cpp; each call initialises COM on the calling thread for its own run).

// True when veyra.lnk exists and its target is this veyra.exe; false also when that cannot be
// told.
bool autostart_points_here();

// Writes veyra.lnk, replacing any there: target this veyra.exe, working folder its folder, no
// arguments. Logs the shortcut's path, or why it could not be written; true on success.
bool enable_autostart();

// Removes veyra.lnk, whatever its target. Logs the shortcut's path (also when there was none),
// or why it could not be removed; true unless it is still there.
bool disable_autostart();

// The tray row: removes a veyra.lnk that starts this veyra.exe, writes it otherwise.
void toggle_autostart();

}  // namespace veyra
