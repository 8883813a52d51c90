/*
 * Runs data_folder() against a table of APPDATA values and compares the narrow text it returns. A
 * scoped override applies each row and puts the previous value back before the next one. All rows
 * share one process, so a folder remembered from an earlier row would fail a later one.
 */
#include "logging/data_folder.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veyra {
namespace {

// Sets APPDATA for one case (nothing removes it) and restores the old value afterwards.
class AppdataOverride {
public:
    explicit AppdataOverride(const std::optional<std::wstring>& value) {
        wchar_t buffer[32768];
        // A length of 0 means either an empty or a missing variable, and only the error code tells
        // them apart. Clearing it first keeps a stale ERROR_ENVVAR_NOT_FOUND from making an empty
        // value look missing.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, 32768);
        if (length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
            saved_ = std::wstring(buffer, length);
        }
        SetEnvironmentVariableW(L"APPDATA", value ? value->c_str() : nullptr);
    }
    ~AppdataOverride() { SetEnvironmentVariableW(L"APPDATA", saved_ ? saved_->c_str() : nullptr); }

private:
    // Empty when APPDATA did not exist, so the destructor removes it again; an empty string
    // restores a blank value.
    std::optional<std::wstring> saved_;
};

TEST(DataFolder, IsVeyraBelowAppdataReadAfreshOnEveryCall) {
    struct Case {
        std::optional<std::wstring> appdata;
        std::string folder;
    };
    const Case cases[] = {
        {L"C:\\Users\\a\\AppData\\Roaming", "C:\\Users\\a\\AppData\\Roaming\\veyra"},
        {L"C:\\Roaming\\", "C:\\Roaming\\veyra"},
        {L"C:/Roaming/", "C:/Roaming/veyra"},
        {L"C:\\Users\\J\u00F6rg", "C:\\Users\\J\xC3\xB6rg\\veyra"},  // UTF-8 text of the wide value
        {L"", "veyra"},
        {std::nullopt, ".\\veyra"},
        {std::wstring(L"C:\\x") + static_cast<wchar_t>(0xDC00), ".\\veyra"},  // not valid Unicode
        {std::wstring(300, L'a'), std::string(300, 'a') + "\\veyra"},         // longer than MAX_PATH
    };
    for (const auto& c : cases) {
        const AppdataOverride appdata(c.appdata);
        EXPECT_EQ(data_folder(), c.folder);
    }
}

}  // namespace
}  // namespace veyra
