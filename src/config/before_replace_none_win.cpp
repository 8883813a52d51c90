#include "config/file_primitives_win.hpp"

namespace veyra {

void before_replace() {}

}  // namespace veyra
