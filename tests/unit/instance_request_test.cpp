/*
 * Feeds a type, a data pointer and a byte count to read_request and compares the optional result.
 * A save-current request must come without bytes, a layout request with a whole, non-zero and
 * bounded number of UTF-16 units that convert to UTF-8. The other rows expect nullopt.
 */
#include "watcher/instance_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veyra {
namespace {

// The receiver takes a request by its identity and size alone, and the name from the bytes.
TEST(ReadRequest, TakesARequestByItsTypeAndSizeAndNothingElse) {
    const std::u16string tv = u"TV";
    const std::u16string longest(MAX_REQUEST_NAME_UNITS, u'x');
    const std::u16string umlaut = u"B\u00fcro";
    const std::u16string lone_surrogate = u"A\xD800";
    struct Case {
        const char* what;
        std::uint64_t type;
        const void* data;
        std::size_t size;
        std::optional<InstanceRequest> request;
    };
    // Sizes are in bytes, two per UTF-16 unit: TV takes 4, and 3 would cut the V in half. The row
    // with one unit too many also counts the terminating null, so even that size stays within the
    // buffer of the longest name.
    const Case cases[] = {
        {"save current, no data", SAVE_CURRENT_REQUEST, nullptr, 0, InstanceRequest{RequestKind::SaveCurrent, ""}},
        {"save current with data", SAVE_CURRENT_REQUEST, tv.data(), 4, std::nullopt},
        {"a layout", LAYOUT_REQUEST, tv.data(), 4, InstanceRequest{RequestKind::Layout, "TV"}},
        {"a layout, UTF-16 to UTF-8", LAYOUT_REQUEST, umlaut.data(), 8, InstanceRequest{RequestKind::Layout, "Büro"}},
        {"the longest name", LAYOUT_REQUEST, longest.data(), 2 * MAX_REQUEST_NAME_UNITS,
         InstanceRequest{RequestKind::Layout, std::string(MAX_REQUEST_NAME_UNITS, 'x')}},
        {"one unit too many", LAYOUT_REQUEST, longest.data(), 2 * MAX_REQUEST_NAME_UNITS + 2, std::nullopt},
        {"half a unit", LAYOUT_REQUEST, tv.data(), 3, std::nullopt},
        {"no name", LAYOUT_REQUEST, tv.data(), 0, std::nullopt},
        {"no data", LAYOUT_REQUEST, nullptr, 4, std::nullopt},
        {"an unpaired surrogate", LAYOUT_REQUEST, lone_surrogate.data(), 4, std::nullopt},
        {"another type", LAYOUT_REQUEST + 1, tv.data(), 4, std::nullopt},
        {"no type", 0, nullptr, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_request(c.type, c.data, c.size), c.request) << c.what;
    }
}

}  // namespace
}  // namespace veyra
