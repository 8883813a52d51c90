#include "display/unicode_upper.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "common/text_convert.hpp"

namespace veyra {
namespace {

struct UpperCaseMapping {
    char32_t code_point;
    char32_t upper[3];  // unused places are 0, which no mapping contains
};

// The generated table, read only while compiling: the program carries the two compact tables
// built from it below.
#include "display/unicode_upper_table.inc"

static_assert(std::is_sorted(std::begin(UPPER_CASE_MAPPINGS), std::end(UPPER_CASE_MAPPINGS),
                             [](const UpperCaseMapping& a, const UpperCaseMapping& b) {
                                 return a.code_point < b.code_point;
                             }),
              "the tables below are built in ascending order");

constexpr bool maps_to_one(const UpperCaseMapping& mapping) {
    return mapping.upper[1] == 0;
}

// Code points first, first + step, ... (count of them) whose upper case is each one moved by
// the same distance: a-z, or the alternating capitals and small letters of Latin Extended-A.
// Every code point of a run has a row in the table, and with step 2 the ones between them have
// none, so no two runs overlap.
struct UpperRun {
    char32_t first;
    std::int32_t distance;
    std::uint8_t count;
    std::uint8_t step;
};

// The code points that map to more than one ("ß" to "SS"), all in the Basic Multilingual Plane.
struct UpperMany {
    char16_t code_point;
    char16_t upper[3];
};

static_assert(std::all_of(std::begin(UPPER_CASE_MAPPINGS), std::end(UPPER_CASE_MAPPINGS),
                          [](const UpperCaseMapping& mapping) {
                              const auto in_plane = [](char32_t c) { return c <= 0xFFFF; };
                              return maps_to_one(mapping) ||
                                     (in_plane(mapping.code_point) &&
                                      std::all_of(std::begin(mapping.upper), std::end(mapping.upper), in_plane));
                          }),
              "UpperMany holds 16-bit code points");

constexpr std::int32_t distance_of(const UpperCaseMapping& mapping) {
    return static_cast<std::int32_t>(mapping.upper[0]) - static_cast<std::int32_t>(mapping.code_point);
}

// The run that starts at the row `at` (a row that maps to one): the longer of the runs of step
// 1 and 2 through the rows that follow it.
constexpr UpperRun run_at(std::size_t at) {
    const UpperCaseMapping& start = UPPER_CASE_MAPPINGS[at];
    UpperRun best{start.code_point, distance_of(start), 1, 1};
    for (const std::uint8_t step : {std::uint8_t{1}, std::uint8_t{2}}) {
        std::size_t next = at + 1;
        while (next < std::size(UPPER_CASE_MAPPINGS) && next - at < 255) {
            const UpperCaseMapping& row = UPPER_CASE_MAPPINGS[next];
            if (!maps_to_one(row) || row.code_point != start.code_point + step * (next - at) ||
                distance_of(row) != best.distance) {
                break;
            }
            ++next;
        }
        if (next - at > best.count) {
            best.count = static_cast<std::uint8_t>(next - at);
            best.step = step;
        }
    }
    return best;
}

// Calls `run` for each run and `many` for each row that maps to more than one, in ascending order.
template <class Run, class Many>
constexpr void split_table(Run run, Many many) {
    for (std::size_t at = 0; at < std::size(UPPER_CASE_MAPPINGS);) {
        if (maps_to_one(UPPER_CASE_MAPPINGS[at])) {
            const UpperRun found = run_at(at);
            run(found);
            at += found.count;
        } else {
            many(UPPER_CASE_MAPPINGS[at]);
            ++at;
        }
    }
}

constexpr std::array<std::size_t, 2> split_sizes() {
    std::array<std::size_t, 2> sizes{};
    split_table([&](const UpperRun&) { ++sizes[0]; }, [&](const UpperCaseMapping&) { ++sizes[1]; });
    return sizes;
}

constexpr auto UPPER_RUNS = [] {
    std::array<UpperRun, split_sizes()[0]> runs{};
    std::size_t filled = 0;
    split_table([&](const UpperRun& run) { runs[filled++] = run; }, [](const UpperCaseMapping&) {});
    return runs;
}();

constexpr auto UPPER_MANY = [] {
    std::array<UpperMany, split_sizes()[1]> many{};
    std::size_t filled = 0;
    split_table([](const UpperRun&) {},
                [&](const UpperCaseMapping& row) {
                    UpperMany& entry = many[filled++];
                    entry.code_point = static_cast<char16_t>(row.code_point);
                    for (std::size_t i = 0; i < 3; ++i) {
                        entry.upper[i] = static_cast<char16_t>(row.upper[i]);
                    }
                });
    return many;
}();

// The upper case of the code point into `out`; the number of code points it has there, 0 when
// it has none of its own.
constexpr std::size_t find_upper(char32_t code_point, char32_t (&out)[3]) {
    const auto many = std::lower_bound(UPPER_MANY.begin(), UPPER_MANY.end(), code_point,
                                       [](const UpperMany& entry, char32_t value) { return entry.code_point < value; });
    if (many != UPPER_MANY.end() && many->code_point == code_point) {
        std::size_t count = 0;
        for (const char16_t upper : many->upper) {
            if (upper != 0) {
                out[count++] = upper;
            }
        }
        return count;
    }
    const auto after = std::upper_bound(UPPER_RUNS.begin(), UPPER_RUNS.end(), code_point,
                                        [](char32_t value, const UpperRun& run) { return value < run.first; });
    if (after == UPPER_RUNS.begin()) {
        return 0;
    }
    const UpperRun& run = *std::prev(after);
    const char32_t offset = code_point - run.first;
    if (offset % run.step != 0 || offset / run.step >= run.count) {
        return 0;
    }
    out[0] = static_cast<char32_t>(static_cast<std::int32_t>(code_point) + run.distance);
    return 1;
}

// The compact tables give every row of the generated one, and no code point more.
constexpr bool same_as_table() {
    std::size_t mapped = 0;
    for (const UpperCaseMapping& row : UPPER_CASE_MAPPINGS) {
        char32_t upper[3] = {};
        const std::size_t count = find_upper(row.code_point, upper);
        for (std::size_t i = 0; i < 3; ++i) {
            if ((i < count ? upper[i] : 0) != row.upper[i]) {
                return false;
            }
        }
        mapped += count > 0 ? 1 : 0;
    }
    std::size_t in_compact = UPPER_MANY.size();
    for (const UpperRun& run : UPPER_RUNS) {
        in_compact += run.count;
    }
    return mapped == std::size(UPPER_CASE_MAPPINGS) && in_compact == mapped;
}
static_assert(same_as_table());

void append_upper(std::string& out, char32_t code_point) {
    char32_t upper[3];
    const std::size_t count = find_upper(code_point, upper);
    if (count == 0) {
        append_utf8(out, code_point);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        append_utf8(out, upper[i]);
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
    char32_t upper[3];
    if (find_upper(unit, upper) != 1 || upper[0] > 0xFFFF) {
        return unit;
    }
    return static_cast<char16_t>(upper[0]);
}

}  // namespace veyra
