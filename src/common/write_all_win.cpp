/*
 * Writes a block of bytes through repeated WriteFile calls.
 */
#include "common/write_all_win.hpp"

#include <algorithm>

namespace veyra {

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes its length as a DWORD, which a larger size would overflow.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return false;
        }
        if (written == 0) {
            // A success that wrote nothing would loop forever and leaves no error of its own to
            // report.
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace veyra
