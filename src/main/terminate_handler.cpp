// The C++ runtime's default terminate handler writes the pending exception's demangled type to
// stderr and then aborts. veyra has no console, so nobody could read that text, yet in a static
// build the handler brings the demangler and the C library's printf family with it; and abort
// in a GUI program linked against msvcrt can show the runtime's message box. This definition takes the place of the runtime's own, whose object file is then
// not linked: std::terminate ends the process at once, without text or dialog.
#include "common/end_process.hpp"

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    veyra::end_process_at_once();
}
}  // namespace __gnu_cxx
