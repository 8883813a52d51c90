/*
 * Turns Windows error codes into UTF-8 text with the code in parentheses after it. Both forms
 * fetch the message through format_message, whose empty result means that no text was found and
 * leaves the bare code as the answer. The HRESULT form first converts the code, then lets one bit
 * of it choose between the system's messages and a module's table.
 */
#include "common/error_text_win.hpp"

#include <cstdint>
#include <string_view>

#include "common/handles_win.hpp"
#include "common/text_convert.hpp"
#include "common/wide_text_win.hpp"

namespace veyra {
namespace {

constexpr std::uint32_t NTSTATUS_FLAG = 0x10000000;

// The message text of a message table, with the trailing line break and blanks removed.
std::string format_message(DWORD flags, LPCVOID source, DWORD message_id) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, source,
                                        message_id, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER takes the buffer from LocalAlloc, so it must go back through
    // LocalFree on both returns.
    const unique_local owner(buffer);
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    std::wstring_view text(buffer, length);
    while (!text.empty() && std::wstring_view(L"\t\n\f\r ").find(text.back()) != std::wstring_view::npos) {
        text.remove_suffix(1);
    }
    return from_wide(text);
}

}  // namespace

std::string windows_error_text(DWORD last_error) {
    return windows_error_text(last_error, GetModuleHandleW(L"ntdll.dll"));
}

std::string windows_error_text(DWORD last_error, HMODULE ntstatus_messages) {
    const auto code = static_cast<std::int32_t>(last_error);
    // A positive Win32 code gets the 0x8007 prefix: 5 becomes 0x80070005. Zero and codes with the
    // top bit set, negative here, pass unchanged.
    const std::uint32_t hresult = code > 0 ? (0x80070000u | (last_error & 0xFFFFu)) : static_cast<std::uint32_t>(code);

    std::string message;
    if ((hresult & NTSTATUS_FLAG) != 0) {
        if (ntstatus_messages != nullptr) {
            // The table is keyed by the plain NTSTATUS, so the flag is taken off: 0xD0000022 is
            // looked up as 0xC0000022.
            message = format_message(FORMAT_MESSAGE_FROM_HMODULE, ntstatus_messages, hresult & ~NTSTATUS_FLAG);
        }
    } else {
        message = format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, hresult);
    }

    std::string hex = "0x";
    append_hex(hex, hresult, 8);
    return message.empty() ? hex : message + " (" + hex + ")";
}

std::string failed_call_text(DWORD last_error, std::string_view without_code) {
    if (last_error == ERROR_SUCCESS) {
        return std::string(without_code);
    }
    return windows_error_text(last_error);
}

std::string io_error_text(DWORD error_code) {
    std::string message = format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error_code);
    const std::string code = "os error " + decimal_text(error_code);
    return message.empty() ? code : message + " (" + code + ")";
}

}  // namespace veyra
