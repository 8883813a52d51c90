#include "main/command_line.hpp"

#include <algorithm>

namespace veyra {

bool has_apply_now_flag(const std::vector<std::u16string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), u"--apply-now") != arguments.end();
}

}  // namespace veyra
