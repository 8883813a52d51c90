#pragma once

#include <windows.h>

#include <string_view>

namespace veyra {

// Writes every byte, continuing after partial writes; on failure returns false with the
// thread's last error left as WriteFile set it.
bool write_all(HANDLE file, std::string_view bytes);

}  // namespace veyra
