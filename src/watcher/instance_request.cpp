/*
 * Decodes the type and bytes of a WM_COPYDATA into a request, with the size rules applied before
 * anything is copied.
 */
#include "watcher/instance_request.hpp"

#include <cstring>

#include "common/text_convert.hpp"

namespace veyra {

std::optional<InstanceRequest> read_request(std::uint64_t type, const void* data, std::size_t size) {
    if (type == SAVE_CURRENT_REQUEST) {
        return size == 0 ? std::optional(InstanceRequest{RequestKind::SaveCurrent, {}}) : std::nullopt;
    }
    // An odd size such as 5 must go here: the division below would give 2 units, while the copy
    // would still write 5 bytes.
    if (type != LAYOUT_REQUEST || data == nullptr || size == 0 || size % sizeof(char16_t) != 0 ||
        size > MAX_REQUEST_NAME_UNITS * sizeof(char16_t)) {
        return std::nullopt;
    }
    std::u16string units(size / sizeof(char16_t), u'\0');
    std::memcpy(units.data(), data, size);  // the data need not be aligned for char16_t
    std::optional<std::string> name = wide_to_text_strict(units);
    if (!name) {
        return std::nullopt;
    }
    return InstanceRequest{RequestKind::Layout, std::move(*name)};
}

}  // namespace veyra
