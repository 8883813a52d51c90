#include "common/error_text_win.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veyra {
namespace {

// The system's own text for a message id, trimmed like the program trims it, as UTF-8.
std::string system_text(DWORD message_id, HMODULE message_table = nullptr) {
    const DWORD source = message_table != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    wchar_t buffer[1024];
    DWORD length =
        FormatMessageW(source | FORMAT_MESSAGE_IGNORE_INSERTS, message_table, message_id, 0, buffer, 1024, nullptr);
    while (length > 0 && wcschr(L"\t\n\f\r ", buffer[length - 1]) != nullptr) {
        --length;
    }
    if (length == 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) * 3, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(),
                                         static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

TEST(IoErrorText, IsTheSystemMessageFollowedByTheDecimalCode) {
    const std::string text = io_error_text(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(system_text(ERROR_ACCESS_DENIED).empty());
    EXPECT_EQ(text, system_text(ERROR_ACCESS_DENIED) + " (os error 5)");
    EXPECT_EQ(io_error_text(0x2FFFFFFF), "os error 805306367");  // no system text for it
}

TEST(WindowsErrorText, IsTheSystemsMessageForTheHresultFollowedByItInHexadecimal) {
    struct Case {
        DWORD last_error;
        std::string code;
        bool wine_has_text;  // measured under Wine 8; where it has none, the code stands alone
        HMODULE message_table;
    };
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, "0x80070005", true, nullptr},
        {ERROR_CLASS_DOES_NOT_EXIST, "0x80070583", true, nullptr},
        {0x0001FFFF, "0x8007FFFF", false, nullptr},  // only the low 16 bits are kept
        {0, "0x00000000", true, nullptr},            // zero stays zero
        {0xC0000022, "0xC0000022", false, nullptr},  // negative values stay as they are
        {0xD0000022, "0xD0000022", false, ntdll},    // an NTSTATUS in HRESULT form: ntdll's table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const DWORD hresult = std::stoul(c.code, nullptr, 16);
        const std::string text =
            system_text(c.message_table != nullptr ? hresult & ~0x10000000u : hresult, c.message_table);
        ASSERT_EQ(text.empty(), !c.wine_has_text) << text;
        EXPECT_EQ(windows_error_text(c.last_error), text.empty() ? c.code : text + " (" + c.code + ")");
    }
}

// An NTSTATUS in HRESULT form takes its text from the status table under the status's own code
// (without the 0x10000000 bit); every other code keeps to the system's table. The test program's
// table (ntstatus_table.mc) stands in for ntdll's, which holds no texts under Wine.
TEST(WindowsErrorText, TakesTheTextOfAStatusFromTheStatusTable) {
    const HMODULE table = GetModuleHandleW(nullptr);
    const std::string status_text = "Status text of the test table";
    ASSERT_EQ(system_text(0xC0000022, table), status_text);
    struct Case {
        DWORD last_error;
        std::string text;
    };
    const Case cases[] = {
        {0xD0000022, status_text + " (0xD0000022)"},
        {0xC0000022, "0xC0000022"},  // no NTSTATUS form: the system's table, with no text for it
        {0xD0000023, "0xD0000023"},  // a status the table does not hold
        {ERROR_ACCESS_DENIED, system_text(0x80070005) + " (0x80070005)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_error);
        EXPECT_EQ(windows_error_text(c.last_error, table), c.text);
    }
}

}  // namespace
}  // namespace veyra
