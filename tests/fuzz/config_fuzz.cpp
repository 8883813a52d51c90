// Arbitrary bytes into the config.toml reader: it must never crash, hang or exhaust memory,
// and whatever it accepts must render and parse again to an equal Config.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/config_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const veyra::Result<veyra::Config> parsed = veyra::parse_config(text);
    if (!parsed) {
        if (parsed.error().empty()) {
            std::fprintf(stderr, "rejected without a description\n");
            std::abort();
        }
        return 0;
    }
    const veyra::Result<std::string> rendered = veyra::render_config(parsed.value());
    if (!rendered) {
        std::fprintf(stderr, "accepted text does not render: %s\n", rendered.error().c_str());
        std::abort();
    }
    const veyra::Result<veyra::Config> again = veyra::parse_config(rendered.value());
    if (!again) {
        std::fprintf(stderr, "rendered text does not parse: %s\n%s\n", again.error().c_str(), rendered.value().c_str());
        std::abort();
    }
    if (!(again.value() == parsed.value())) {
        std::fprintf(stderr, "rendered text parses to another Config:\n%s\n", rendered.value().c_str());
        std::abort();
    }
    return 0;
}
