#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace veyra {

// "<system message> (0xHHHHHHHH)" for a thread's last error, turned into an HRESULT first;
// the hexadecimal code alone when the system has no text for it. An NTSTATUS in HRESULT form
// (the 0x10000000 bit set) takes its text from ntdll's message table.
std::string windows_error_text(DWORD last_error);
// The same with the NTSTATUS texts taken from the given message table instead of ntdll's.
std::string windows_error_text(DWORD last_error, HMODULE ntstatus_messages);

// What a failed call reports through the thread's last error, read right after it and cleared
// before it: the Windows error text as above, or the caller's `without_code` when the call set
// none (Wine's CreatePopupMenu with a full handle table, a window refused by a hook), rather than
// code 0 as a reason.
std::string failed_call_text(DWORD last_error, std::string_view without_code);

// "<system message> (os error N)" for a Windows error code.
std::string io_error_text(DWORD error_code);

}  // namespace veyra
