/*
 * Reaches four COM functions through a table of pointers that the first call needing it fills;
 * later calls reuse that result, a failure included. The table is either complete or empty, so
 * testing one pointer answers for all four. When it is empty, the stored error becomes the result
 * of ComApartment and create_com_object.
 */
#include "common/com_win.hpp"

namespace veyra {
namespace {

struct Ole32 {
    decltype(&CoInitializeEx) initialize = nullptr;
    decltype(&CoUninitialize) uninitialize = nullptr;
    decltype(&CoCreateInstance) create_instance = nullptr;
    decltype(&CoTaskMemFree) free_memory = nullptr;
    HRESULT missing = S_OK;  // why the functions are not there
};

template <class Function>
Function find_function(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Ole32& ole32() {
    static const Ole32 functions = [] {
        Ole32 found;
        // Clears any older error, so that a leftover code is not taken below for the cause.
        SetLastError(ERROR_SUCCESS);
        // From the system folder alone, never from the program's folder or the search path.
        // Kept until the process ends.
        const HMODULE module = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module != nullptr) {
            found.initialize = find_function<decltype(found.initialize)>(module, "CoInitializeEx");
            found.uninitialize = find_function<decltype(found.uninitialize)>(module, "CoUninitialize");
            found.create_instance = find_function<decltype(found.create_instance)>(module, "CoCreateInstance");
            found.free_memory = find_function<decltype(found.free_memory)>(module, "CoTaskMemFree");
        }
        if (!found.initialize || !found.uninitialize || !found.create_instance || !found.free_memory) {
            const DWORD error = GetLastError();
            found = Ole32{};
            // Without the fallback, a code of 0 would become S_OK, and a ComApartment would take
            // the empty table for success and call a null pointer when destroyed.
            // ERROR_PROC_NOT_FOUND (127) becomes 0x8007007F.
            found.missing = HRESULT_FROM_WIN32(error == ERROR_SUCCESS ? ERROR_PROC_NOT_FOUND : error);
        }
        return found;
    }();
    return functions;
}

}  // namespace

ComApartment::ComApartment() noexcept
    : result_(ole32().initialize ? ole32().initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
                                 : ole32().missing) {}

ComApartment::~ComApartment() {
    // S_FALSE counts as success and needs its own CoUninitialize; after a failure the call would
    // undo an initialization that belongs to other code on the thread.
    if (SUCCEEDED(result_)) {
        ole32().uninitialize();
    }
}

HRESULT create_com_object(REFCLSID object, REFIID interface_id, void** pointer) noexcept {
    *pointer = nullptr;
    if (!ole32().create_instance) {
        return ole32().missing;
    }
    return ole32().create_instance(object, nullptr, CLSCTX_INPROC_SERVER, interface_id, pointer);
}

void free_task_memory(void* memory) noexcept {
    if (memory != nullptr && ole32().free_memory) {
        ole32().free_memory(memory);
    }
}

}  // namespace veyra
