#pragma once

// Owners of the Windows handles only the tests hold: the screenshots' drawing objects, the fault
// matrix's hook, executables loaded as data.
#include <windows.h>

#include "common/unique_resource_win.hpp"

namespace veyra::tests {

// A DC from GetDC(nullptr) goes back to the screen, not through DeleteDC.
inline void release_screen_dc(HDC dc) noexcept {
    ReleaseDC(nullptr, dc);
}

using unique_hmodule = unique_resource<HMODULE, &::FreeLibrary>;
using unique_hhook = unique_resource<HHOOK, &::UnhookWindowsHookEx>;
using unique_hbitmap = unique_resource<HBITMAP, &::DeleteObject>;
using unique_hdc = unique_resource<HDC, &::DeleteDC>;
using unique_screen_dc = unique_resource<HDC, &release_screen_dc>;

}  // namespace veyra::tests
