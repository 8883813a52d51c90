#include "display/unicode_upper.hpp"

#include <algorithm>
#include <iterator>

#include "common/text_convert.hpp"

namespace veyra {
namespace {

struct UpperCaseMapping {
    char32_t code_point;
    char32_t upper[3];  // unused places are 0, which no mapping contains
};

#include "display/unicode_upper_table.inc"

static_assert(std::is_sorted(std::begin(UPPER_CASE_MAPPINGS), std::end(UPPER_CASE_MAPPINGS),
                             [](const UpperCaseMapping& a, const UpperCaseMapping& b) {
                                 return a.code_point < b.code_point;
                             }),
              "the lookup below needs the table in ascending order");

const UpperCaseMapping* find_upper(char32_t code_point) {
    const auto* const end = std::end(UPPER_CASE_MAPPINGS);
    const auto* const found = std::lower_bound(
        std::begin(UPPER_CASE_MAPPINGS), end, code_point,
        [](const UpperCaseMapping& mapping, char32_t value) { return mapping.code_point < value; });
    return found == end || found->code_point != code_point ? nullptr : found;
}

void append_upper(std::string& out, char32_t code_point) {
    const UpperCaseMapping* const found = find_upper(code_point);
    if (found == nullptr) {
        append_utf8(out, code_point);
        return;
    }
    for (const char32_t upper : found->upper) {
        if (upper != 0) {
            append_utf8(out, upper);
        }
    }
}

}  // namespace

std::string to_upper_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t code_point : utf8_to_code_points(text)) {
        if (code_point >= U'a' && code_point <= U'z') {
            out.push_back(static_cast<char>(code_point - U'a' + U'A'));
        } else {
            append_upper(out, code_point);
        }
    }
    return out;
}

char16_t to_upper_unit(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') {
        return static_cast<char16_t>(unit - u'a' + u'A');
    }
    if (unit < 0x80 || (unit >= 0xD800 && unit <= 0xDFFF)) {
        return unit;
    }
    const UpperCaseMapping* const found = find_upper(unit);
    if (found == nullptr || found->upper[1] != 0 || found->upper[0] > 0xFFFF) {
        return unit;
    }
    return static_cast<char16_t>(found->upper[0]);
}

}  // namespace veyra
