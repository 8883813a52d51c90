#include "logging/data_folder.hpp"

#include <windows.h>

#include <optional>
#include <vector>

#include "common/text_convert.hpp"
#include "logging/data_folder_path.hpp"

namespace veyra {
namespace {

// The value of APPDATA as UTF-8; nothing when it is unset or holds an unpaired surrogate.
std::optional<std::string> appdata_value() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();  // set, but empty
        }
        if (length < buffer.size()) {
            return wide_to_text_strict(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
        }
        buffer.resize(length);  // too small: length is the size needed, terminator included
    }
}

}  // namespace

std::string data_folder() {
    return data_folder_for(appdata_value());
}

}  // namespace veyra
