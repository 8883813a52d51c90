// Linked into veyra.exe only, not into the display library: a test build of the program links
// its own definition instead.
#include "display/display_api.hpp"

namespace veyra {

DisplayApi& process_display_api() {
    return system_display_api();
}

}  // namespace veyra
