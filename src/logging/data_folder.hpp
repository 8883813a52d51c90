#pragma once

#include <string>

namespace veyra {

// %APPDATA%\veyra, read from the environment on every call; never created here.
std::string data_folder();

}  // namespace veyra
