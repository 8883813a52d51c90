// Arbitrary bytes into the config.toml reader: it must never crash, hang or exhaust memory,
// and whatever it accepts must render and parse again to an equal Config. Also checks that
// the nesting guard never under-estimates the depth of what toml++ builds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_format.hpp"
#include "config/nesting_guard.hpp"
#include "config/toml.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "%s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// The depth of the deepest table or array below the root (the root is 0).
std::size_t container_depth(const toml::table& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const toml::node*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (const toml::table* table = node->as_table()) {
            for (const auto& entry : *table) {
                if (entry.second.is_table() || entry.second.is_array()) {
                    pending.emplace_back(&entry.second, depth + 1);
                }
            }
        } else if (const toml::array* array = node->as_array()) {
            for (const toml::node& element : *array) {
                if (element.is_table() || element.is_array()) {
                    pending.emplace_back(&element, depth + 1);
                }
            }
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Within the limit toml++ is safe to run on its own; what it builds must not be deeper
    // than the guard's estimate.
    if (!veyra::find_nesting_deeper_than(text, veyra::MAX_NESTING_DEPTH)) {
        const toml::parse_result document = toml::parse(text);
        if (document) {
            const std::size_t depth = container_depth(document.table());
            if (depth > 0 && !veyra::find_nesting_deeper_than(text, depth - 1)) {
                fail("the nesting guard under-estimates the depth", text);
            }
        }
    }

    const veyra::Result<veyra::Config> parsed = veyra::parse_config(text);
    if (!parsed) {
        if (parsed.error().empty()) {
            fail("rejected without a description", text);
        }
        return 0;
    }
    const veyra::Result<std::string> rendered = veyra::render_config(parsed.value());
    if (!rendered) {
        fail("accepted text does not render", rendered.error());
    }
    const veyra::Result<veyra::Config> again = veyra::parse_config(rendered.value());
    if (!again) {
        fail("rendered text does not parse", again.error() + "\n" + rendered.value());
    }
    if (!(again.value() == parsed.value())) {
        fail("rendered text parses to another Config", rendered.value());
    }
    return 0;
}
