#pragma once

#include <string>
#include <vector>

namespace veyra {

// True when any argument, the program path included, is exactly "--apply-now".
bool has_apply_now_flag(const std::vector<std::u16string>& arguments);

}  // namespace veyra
