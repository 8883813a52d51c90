#pragma once

// COM for the shell's objects (the Startup folder's shortcut, opening a file). ole32.dll is
// loaded from the system folder the first time COM is needed, not at the start, so that a run
// that never uses them does not carry it; once loaded it stays until the process ends.
#include <windows.h>
#include <objbase.h>

#include "common/unique_resource_win.hpp"

namespace veyra {

// COM on the calling thread, apartment-threaded as the shell requires, for the object's life.
class ComApartment {
public:
    ComApartment() noexcept;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment();

    // S_OK, or S_FALSE on a thread that had it already; a failure when COM cannot be had here
    // (ole32.dll not loaded, the thread in another apartment).
    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

// CoCreateInstance of an in-process object; needs a ComApartment on the thread.
HRESULT create_com_object(REFCLSID object, REFIID interface_id, void** pointer) noexcept;

// CoTaskMemFree, for the memory the shell hands out (SHGetKnownFolderPath's text).
void free_task_memory(void* memory) noexcept;
inline void free_task_text(PWSTR text) noexcept {
    free_task_memory(text);
}
using unique_cotaskmem_text = unique_resource<PWSTR, &free_task_text>;

template <class Interface>
void release_interface(Interface* pointer) noexcept {
    pointer->Release();
}
// A COM interface pointer, released once.
template <class Interface>
using com_ptr = unique_resource<Interface*, &release_interface<Interface>>;

}  // namespace veyra
