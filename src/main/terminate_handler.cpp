// The C++ runtime's default terminate handler writes the pending exception's demangled type to
// stderr and then aborts. veyra has no console, so nobody could read that text, yet in a static
// build the handler brings the demangler and the C library's printf family with it (about
// 70 KiB of veyra.exe). This definition takes the place of the runtime's own, whose object file
// is then not linked: std::terminate still ends the process with abort, without the text.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
