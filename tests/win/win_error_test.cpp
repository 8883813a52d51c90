#include "common/win_error.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The system's own text, trimmed, for comparison.
std::string system_text(DWORD code) {
    wchar_t buffer[1024];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  buffer, 1024, nullptr);
    while (length > 0 && wcschr(L"\t\n\f\r ", buffer[length - 1]) != nullptr) {
        --length;
    }
    std::string text;
    for (DWORD i = 0; i < length; ++i) {
        text += static_cast<char>(buffer[i] < 0x80 ? buffer[i] : '?');
    }
    return text;
}

TEST(IoErrorText, IsTheSystemMessageFollowedByTheDecimalCode) {
    const std::string text = io_error_text(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(system_text(ERROR_ACCESS_DENIED).empty());
    EXPECT_EQ(text, system_text(ERROR_ACCESS_DENIED) + " (os error 5)");
    EXPECT_EQ(io_error_text(0x2FFFFFFF), "os error 805306367");  // no system text for it
}

TEST(WindowsErrorText, TurnsTheCodeIntoAnHresultAndShowsItInHexadecimal) {
    struct Case {
        DWORD last_error;
        std::string code;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, "0x80070005"},
        {ERROR_CLASS_DOES_NOT_EXIST, "0x80070583"},
        {0x0001FFFF, "0x8007FFFF"},       // only the low 16 bits are kept
        {0, "0x00000000"},                // zero stays zero
        {0xC0000022, "0xC0000022"},       // negative values stay as they are
        {0xD0000022, "0xD0000022"},       // an NTSTATUS in HRESULT form
    };
    for (const auto& c : cases) {
        const std::string text = windows_error_text(c.last_error);
        // With a system text "<text> (code)", otherwise the code alone; never a trailing blank.
        EXPECT_TRUE(text == c.code || ends_with(text, " (" + c.code + ")")) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace veyra
