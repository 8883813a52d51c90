/*
 * Pairs Windows handle types with the call that closes them, so that an owner can drop them by
 * itself.
 */
#pragma once

#include <windows.h>

#include "common/unique_resource_win.hpp"

namespace veyra {

// CreateFileW and FindFirstFileW report failure as INVALID_HANDLE_VALUE, which the default null
// check would take for an open handle.
inline bool is_valid_file_handle(HANDLE handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

using unique_file = unique_resource<HANDLE, &::CloseHandle, &is_valid_file_handle>;
using unique_find = unique_resource<HANDLE, &::FindClose, &is_valid_file_handle>;
using unique_handle = unique_resource<HANDLE, &::CloseHandle>;
using unique_hwnd = unique_resource<HWND, &::DestroyWindow>;
using unique_hmenu = unique_resource<HMENU, &::DestroyMenu>;
using unique_hicon = unique_resource<HICON, &::DestroyIcon>;
using unique_local = unique_resource<HLOCAL, &::LocalFree>;

}  // namespace veyra
