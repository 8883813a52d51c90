#include "config/nesting_guard.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

// Each text with the depth of the deepest table or array toml++ builds for it (the root is 0):
// the guard must see at least that much, or a deeper text of the same form slips past it.
TEST(NestingGuard, NeverEstimatesLessThanTheDepthOfWhatIsBuilt) {
    struct Case {
        const char* text;
        std::size_t depth;
    };
    const Case cases[] = {
        {"[a.b.c]\n", 3},
        {"\xEF\xBB\xBF[a]\nb = {}\n", 2},
        {"[[a]]\n[a.b.c]\n", 4},             // a's last element is one deeper
        {"[[a]]\n[[a.b]]\n[[a.b.c]]\n", 6},  // and so are b's
        {"[a]\nb.c = {}\n", 3},
        {"x = [[{y.z = [1]}]]\n", 5},
        {"x = [\n  # ]\n  [ \"]\" , '''\n]''' ],\n]\n", 2},
        {"\"a.b\".c = {d = {}}\n", 3},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(find_nesting_deeper_than(c.text, c.depth - 1).has_value()) << c.text;
    }
}

TEST(NestingGuard, PointsAtWhereTheLimitIsPassed) {
    struct Case {
        const char* text;
        std::size_t limit;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {"a.b.c = 1\n", 2, 1, 4},
        {"\n\xC3\xA4 = 1\nx = [[[1]]]\n", 2, 3, 7},  // columns count code points
        {"\xEF\xBB\xBFx = {a = {b = 1}}\n", 2, 1, 13},
    };
    for (const auto& c : cases) {
        const auto position = find_nesting_deeper_than(c.text, c.limit);
        ASSERT_TRUE(position.has_value()) << c.text;
        EXPECT_EQ(position->line, c.line) << c.text;
        EXPECT_EQ(position->column, c.column) << c.text;
    }
    EXPECT_FALSE(find_nesting_deeper_than("a = '[[[[[.....'  # {{{{\n", 1).has_value());
}

}  // namespace
}  // namespace veyra
