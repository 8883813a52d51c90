#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "common/text_convert.hpp"

namespace veyra {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

// UTF-8 text as a wide string for the wide Windows calls.
inline std::wstring to_wide(std::string_view text) {
    const auto units = text_to_wide(text);
    return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size() - 1);
}

inline std::string from_wide(std::wstring_view units) {
    return wide_to_text(reinterpret_cast<const char16_t*>(units.data()), units.size());
}

}  // namespace veyra
