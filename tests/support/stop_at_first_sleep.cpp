/*
 * Runs a program under the Windows debugging API and breaks in on the kernel32 Sleep function by
 * swapping its first byte for a breakpoint. The constructor starts a thread that both launches the
 * program and handles its debug events, and waits only until the launch has succeeded or failed.
 * Each hit on the breakpoint is judged by its return address: a call from outside the program's
 * image is stepped over and the breakpoint put back, while the first from inside it runs the
 * action, after which the debugger detaches.
 */
#include "stop_at_first_sleep.hpp"

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace veyra::tests {
namespace {

constexpr BYTE BREAKPOINT = 0xCC;
constexpr DWORD TRAP_FLAG = 0x100;

// A system DLL lies at the same address in every process of the session: Sleep's address here is
// its address in the program.
std::uintptr_t sleep_address() {
    return reinterpret_cast<std::uintptr_t>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "Sleep"));
}

// The instruction cache is flushed because the byte is code: a processor could otherwise still run
// the old instruction.
bool write_byte(HANDLE process, std::uintptr_t address, BYTE byte) {
    SIZE_T written = 0;
    const bool done = WriteProcessMemory(process, reinterpret_cast<void*>(address), &byte, 1, &written) && written == 1;
    FlushInstructionCache(process, reinterpret_cast<void*>(address), 1);
    return done;
}

template <class T>
T read_at(HANDLE process, std::uintptr_t address) {
    // Zeroed first, so a read that fails outright gives zeros.
    T value{};
    SIZE_T read = 0;
    ReadProcessMemory(process, reinterpret_cast<const void*>(address), &value, sizeof value, &read);
    return value;
}

// Where the program's own image lies.
struct Image {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The size comes from the PE headers in the program's memory: e_lfanew leads from the DOS header
// to the NT headers. A base of 0x10000 and a size of 0x5000 give an end of 0x15000, which is
// already outside.
Image image_of(HANDLE process, std::uintptr_t base) {
    const auto dos = read_at<IMAGE_DOS_HEADER>(process, base);
    const auto nt = read_at<IMAGE_NT_HEADERS64>(process, base + static_cast<std::uintptr_t>(dos.e_lfanew));
    return {base, base + nt.OptionalHeader.SizeOfImage};
}

}  // namespace

StopAtFirstSleep::StopAtFirstSleep(LaunchRequest request, std::function<void()> action) : action_(std::move(action)) {
    debugging_ = true;
    std::promise<void> launched;
    // The thread that starts a program as its debugger is the one that gets its debug events.
    debugger_ =
        std::thread([this, &launched, request = std::move(request)]() mutable { debug(std::move(request), launched); });
    // The thread holds a reference to the local promise, so the constructor must not return before
    // it is set. process_ is filled by then and can be read here.
    launched.get_future().wait();
    if (!process_) {
        debugger_.join();
        throw std::runtime_error("the program could not be started as debugged");
    }
}

StopAtFirstSleep::~StopAtFirstSleep() {
    if (debugging_ && process_) {
        process_->terminate();
    }
    debugger_.join();
}

void StopAtFirstSleep::debug(LaunchRequest request, std::promise<void>& launched) {
    request.debugged = true;
    if (std::optional<ChildProcess> started = launch(request)) {
        process_.emplace(std::move(*started));
    }
    launched.set_value();
    if (!process_) {
        debugging_ = false;
        return;
    }
    const HANDLE process = process_->handle();
    const std::uintptr_t sleep = sleep_address();
    Image image;
    BYTE original = 0;
    bool inserted = false;
    std::set<DWORD> stepping;  // threads run on over Sleep's first instruction, the breakpoint out
    for (;;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE)) {
            break;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                // The debugger owns the file handle that comes with this event and has to close
                // it.
                CloseHandle(event.u.CreateProcessInfo.hFile);
                image = image_of(process, reinterpret_cast<std::uintptr_t>(event.u.CreateProcessInfo.lpBaseOfImage));
                break;
            case LOAD_DLL_DEBUG_EVENT:
                CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT: {
                const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
                const auto at = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
                if (record.ExceptionCode == EXCEPTION_BREAKPOINT && !inserted) {
                    // The loader's breakpoint, once the program's DLLs are there.
                    original = read_at<BYTE>(process, sleep);
                    inserted = write_byte(process, sleep, BREAKPOINT);
                    break;
                }
                const bool at_sleep = record.ExceptionCode == EXCEPTION_BREAKPOINT && at == sleep;
                // Only a step this loop asked for counts; erase gives 1 just when the thread was
                // in the set.
                const bool stepped =
                    record.ExceptionCode == EXCEPTION_SINGLE_STEP && stepping.erase(event.dwThreadId) == 1;
                if (!at_sleep && !stepped) {
                    // The program's own exceptions go on to its own handlers, as they would
                    // without a debugger.
                    status = DBG_EXCEPTION_NOT_HANDLED;
                    break;
                }
                if (stepped) {
                    write_byte(process, sleep, BREAKPOINT);
                    break;
                }
                const unique_handle thread(
                    OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId));
                CONTEXT context{};
                context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
                GetThreadContext(thread.get(), &context);
                // On entry to a function, x64 has the return address at the top of the stack, and
                // the breakpoint hits before Sleep pushes anything.
                const auto caller = read_at<std::uintptr_t>(process, context.Rsp);
                write_byte(process, sleep, original);
                // After the one-byte breakpoint, Rip is at sleep + 1.
                context.Rip = sleep;  // Sleep runs from its start, as it was
                if (caller >= image.begin && caller < image.end) {
                    action_();
                    stopped_ = true;
                    SetThreadContext(thread.get(), &context);
                    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                    // By default the program would be killed when the debugging thread ends.
                    DebugSetProcessKillOnExit(FALSE);
                    DebugActiveProcessStop(event.dwProcessId);
                    debugging_ = false;
                    return;
                }
                // The trap flag raises a single-step exception after one instruction, which is
                // when the breakpoint can go back in.
                context.EFlags |= TRAP_FLAG;
                SetThreadContext(thread.get(), &context);
                stepping.insert(event.dwThreadId);
                break;
            }
            default:
                break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            break;
        }
    }
    debugging_ = false;
}

}  // namespace veyra::tests
