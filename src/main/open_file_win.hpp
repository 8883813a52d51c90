#pragma once

#include <string>

#include "common/result.hpp"

namespace veyra {

// Opens the file with the program Windows associates with its type, and with Notepad from the
// system folder when there is none. Returns once that program is started, without waiting for
// it; the error is the Windows error text. COM is initialised on the calling thread meanwhile.
Result<void> open_in_editor(const std::string& path);

}  // namespace veyra
