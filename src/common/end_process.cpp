#include "common/end_process.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace veyra {

void end_process_at_once() noexcept {
#ifdef _WIN32
    // std::abort in a GUI program linked against msvcrt can show the runtime's message box;
    // TerminateProcess shows nothing and runs nothing. The code says the end was not orderly.
    TerminateProcess(GetCurrentProcess(), 3);
#endif
    std::abort();  // the native lane's tests, and a termination that did not take
}

}  // namespace veyra
