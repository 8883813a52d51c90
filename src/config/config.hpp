#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/layout_position.hpp"

namespace veyra {

// The display scaling values a monitor can be set to, in percent, in Windows' order: the steps
// that Windows counts relative to a monitor's recommended value index this table.
inline constexpr std::array<std::uint16_t, 12> SCALE_PERCENTS = {100, 125, 150, 175, 200, 225,
                                                                 250, 300, 350, 400, 450, 500};

// The [config] table: the topology to enforce and on which occasions to enforce it.
struct GlobalConfig {
    std::string mode = "extend";
    std::uint8_t setonstart = 1;  // only 1 means yes
    std::uint8_t setonchange = 1;

    friend bool operator==(const GlobalConfig&, const GlobalConfig&) = default;
};

// One [[monitors]] entry: the resolution one monitor should have, and the settings that go with
// it, keyed by its device id.
struct MonitorConfig {
    std::string deviceid;
    std::uint8_t setonstart = 1;
    std::uint8_t setonchange = 1;
    std::uint32_t width = 0;  // the desktop's size, as Windows' settings show it (portrait: taller)
    std::uint32_t height = 0;
    // Absent: not enforced, Windows keeps what it has.
    std::optional<std::uint16_t> refresh{};   // whole hertz, 1 to 1000
    std::optional<std::uint16_t> rotation{};  // degrees: 0, 90, 180 or 270
    std::optional<std::uint16_t> scale{};     // display scaling in percent, one of SCALE_PERCENTS
    std::optional<bool> hdr{};                // HDR on (1 in the file) or off (0)

    friend bool operator==(const MonitorConfig&, const MonitorConfig&) = default;
};

// One [[layouts]] entry: the arrangement of one set of monitors (its positions' ids, on or off),
// which of them are on and which is the main one. The positions are relative: the primary one is
// moved to (0, 0).
struct LayoutConfig {
    std::uint8_t setonstart = 1;  // only 1 means yes
    std::uint8_t setonchange = 1;
    std::string primary;                    // the id of one of the positions that are on
    std::vector<LayoutPosition> positions;  // at least one that is on
    std::optional<std::string> name{};      // 1 to 64 characters, none a control character; unique

    friend bool operator==(const LayoutConfig&, const LayoutConfig&) = default;
};

struct Config {
    GlobalConfig config;
    std::vector<MonitorConfig> monitors;  // file order; new monitors are appended
    std::vector<LayoutConfig> layouts{};  // file order; the first that fits is used unless one is chosen

    friend bool operator==(const Config&, const Config&) = default;
};

// Device ids are the same when they have the same length and equal bytes, ASCII letters
// compared without regard to case.
inline bool same_device_id(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace veyra
