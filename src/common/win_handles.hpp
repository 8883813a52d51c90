/*
 * Pairs Windows handle types with the call that gives them back, so that an owner can drop them by
 * itself.
 */
#pragma once

#include <windows.h>

#include "common/unique_resource.hpp"

namespace veyra {

// A failed CreateFileW or FindFirstFileW gives INVALID_HANDLE_VALUE, not null, so both values must
// count as nothing to close.
inline bool is_valid_file_handle(HANDLE handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A DC from GetDC(nullptr) goes back to the screen, not through DeleteDC.
inline void release_screen_dc(HDC dc) noexcept {
    // The owner passes its close call the handle alone; ReleaseDC also wants the window, null here
    // to match GetDC(nullptr).
    ReleaseDC(nullptr, dc);
}

using unique_file = unique_resource<HANDLE, &::CloseHandle, &is_valid_file_handle>;
using unique_find = unique_resource<HANDLE, &::FindClose, &is_valid_file_handle>;
using unique_handle = unique_resource<HANDLE, &::CloseHandle>;
using unique_hwnd = unique_resource<HWND, &::DestroyWindow>;
using unique_hmenu = unique_resource<HMENU, &::DestroyMenu>;
using unique_hicon = unique_resource<HICON, &::DestroyIcon>;
using unique_local = unique_resource<HLOCAL, &::LocalFree>;
using unique_hmodule = unique_resource<HMODULE, &::FreeLibrary>;
using unique_hhook = unique_resource<HHOOK, &::UnhookWindowsHookEx>;
using unique_hbitmap = unique_resource<HBITMAP, &::DeleteObject>;
using unique_hdc = unique_resource<HDC, &::DeleteDC>;
using unique_screen_dc = unique_resource<HDC, &release_screen_dc>;

}  // namespace veyra
