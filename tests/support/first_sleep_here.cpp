/*
 * Redirects this program's own calls of Sleep by swapping one address in its import table. The
 * constructor saves the real function and puts sleep_here in its place, sleep_here runs the action
 * once on the watched thread and then sleeps for real, and the destructor puts the saved address
 * back. The saved function and the current watcher are shared by the whole program, so only one
 * watcher can exist at a time.
 */
#include "first_sleep_here.hpp"

#include <cstring>
#include <stdexcept>

namespace veyra::tests {
namespace {

using SleepFunction = void(WINAPI*)(DWORD);

// The entry of KERNEL32.dll's Sleep in this program's import table, through which its code calls it.
SleepFunction* sleep_entry() {
    auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name != 0;
         ++dll) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0) {
            continue;
        }
        // Two parallel lists: the first keeps the imported names, the second holds the addresses
        // the loader filled in. The name found in one gives the slot in the other.
        const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++entry) {
            if (!IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal) &&
                std::strcmp(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name,
                            "Sleep") == 0) {
                return reinterpret_cast<SleepFunction*>(&entry->u1.Function);
            }
        }
    }
    return nullptr;
}

void set_entry(SleepFunction* entry, SleepFunction function) {
    DWORD protection = 0;
    // The import table can be read-only once loaded, so the page is made writable for the one
    // store.
    VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection);
    *entry = function;
    VirtualProtect(entry, sizeof *entry, protection, &protection);
}

SleepFunction real_sleep = nullptr;
FirstSleepHere* watching = nullptr;

}  // namespace

FirstSleepHere::FirstSleepHere(std::function<void()> action) : action_(std::move(action)) {
    SleepFunction* const entry = sleep_entry();
    if (entry == nullptr || watching != nullptr) {
        throw std::logic_error("Sleep cannot be watched here");
    }
    // Both are set before the entry changes, because any thread may land in sleep_here right after
    // that.
    real_sleep = *entry;
    watching = this;
    set_entry(entry, &sleep_here);
}

FirstSleepHere::~FirstSleepHere() {
    set_entry(sleep_entry(), real_sleep);
    watching = nullptr;
}

void WINAPI FirstSleepHere::sleep_here(DWORD milliseconds) {
    if (FirstSleepHere* const watch = watching;
        watch != nullptr && !watch->stopped_ && GetCurrentThreadId() == watch->thread_) {
        watch->stopped_ = true;  // first, so that a Sleep of the action's own is a plain one
        watch->action_();
    }
    // Other threads and later calls come straight here, and the first call still sleeps its full
    // time.
    real_sleep(milliseconds);
}

}  // namespace veyra::tests
