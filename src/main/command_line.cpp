#include "main/command_line.hpp"

#include <algorithm>

namespace veyra {
namespace {

bool has_flag(const std::vector<std::u16string>& arguments, std::u16string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

}  // namespace

RunMode run_mode(const std::vector<std::u16string>& arguments) {
    if (has_flag(arguments, u"--save-current")) {
        return RunMode::save_current;
    }
    if (has_flag(arguments, u"--apply-now")) {
        return RunMode::apply_now;
    }
    return RunMode::tray;
}

}  // namespace veyra
