#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace veyra {

struct TextPosition {
    std::size_t line;    // from 1
    std::size_t column;  // from 1, in code points
};

// toml++ walks the tables it builds recursively (to finish their source regions, and again to
// free them), so a dotted key or table header of many thousand parts overflows the stack
// before any error is reported; its own limit covers only nested arrays and inline tables.
// This scan, made before toml++ sees the text, bounds the depth of the tree it would build.
//
// takes:  any bytes
// gives:  where the depth first exceeds the limit, or nothing. Depth: the root is 0, a key
//         adds one per part, each array or inline table one, and a table header of n parts
//         counts as 2n - 1 (any part but the last may name an array of tables, whose last
//         element is one deeper), "[[...]]" one more. Checked at each '.', '=' and ']' of a
//         key or header and at each opening bracket. It may over-estimate but never
//         under-estimates: it follows strings, comments, keys and values, but checks no
//         syntax (toml++ stops at the first error anyway).
std::optional<TextPosition> find_nesting_deeper_than(std::string_view text, std::size_t limit);

}  // namespace veyra
