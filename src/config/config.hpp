#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veyra {

// The [config] table: the topology to enforce and on which occasions to enforce it.
struct GlobalConfig {
    std::string mode = "extend";
    std::uint8_t setonstart = 1;  // only 1 means yes
    std::uint8_t setonchange = 1;

    friend bool operator==(const GlobalConfig&, const GlobalConfig&) = default;
};

// One [[monitors]] entry: the resolution one monitor should have, keyed by its device id.
struct MonitorConfig {
    std::string deviceid;
    std::uint8_t setonstart = 1;
    std::uint8_t setonchange = 1;
    std::uint32_t width = 0;  // the desktop's size, as Windows' settings show it (portrait: taller)
    std::uint32_t height = 0;
    // Absent: not enforced, Windows keeps what it has.
    std::optional<std::uint16_t> refresh{};   // whole hertz, 1 to 1000
    std::optional<std::uint16_t> rotation{};  // degrees: 0, 90, 180 or 270

    friend bool operator==(const MonitorConfig&, const MonitorConfig&) = default;
};

struct Config {
    GlobalConfig config;
    std::vector<MonitorConfig> monitors;  // file order; new monitors are appended

    friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace veyra
