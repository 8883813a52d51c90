#pragma once

#include <windows.h>

#include <string>

namespace veyra {

// "<system message> (0xHHHHHHHH)" for a thread's last error, turned into an HRESULT first;
// the hexadecimal code alone when the system has no text for it.
std::string windows_error_text(DWORD last_error);

// "<system message> (os error N)" for a Windows error code.
std::string io_error_text(DWORD error_code);

}  // namespace veyra
