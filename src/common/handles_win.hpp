#pragma once

#include <windows.h>
#include <objbase.h>

#include "common/unique_resource.hpp"

namespace veyra {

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
// Text the shell hands out, such as SHGetKnownFolderPath's.
using unique_cotaskmem_text = unique_resource<PWSTR, &::CoTaskMemFree>;

template <class Interface>
void release_interface(Interface* pointer) noexcept {
    pointer->Release();
}
// A COM interface pointer, released once.
template <class Interface>
using com_ptr = unique_resource<Interface*, &release_interface<Interface>>;

// COM on the calling thread, apartment-threaded as the shell requires, for the object's life.
class ComApartment {
public:
    ComApartment() noexcept : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }

    // S_OK, or S_FALSE on a thread that had it already; a failure when the thread runs COM
    // otherwise.
    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

}  // namespace veyra
