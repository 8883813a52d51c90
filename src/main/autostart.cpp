/*
 * Compares paths purely as text, opening no file, so a short 8.3 name differs from its long form.
 */
#include "main/autostart.hpp"

#include <algorithm>

#include "display/unicode_upper.hpp"

namespace veyra {

bool same_windows_path(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return to_upper_unit(x) == to_upper_unit(y);
           });
}

}  // namespace veyra
