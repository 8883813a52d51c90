#include "display/apply_rules.hpp"

#include <algorithm>

namespace veyra {
namespace {

constexpr std::uint32_t SDC_APPLY_FLAG = 0x80;
constexpr std::uint32_t SDC_TOPOLOGY_CLONE_FLAG = 0x02;
constexpr std::uint32_t SDC_TOPOLOGY_EXTEND_FLAG = 0x04;

}  // namespace

const char* trigger_display_text(ApplyTrigger trigger) {
    switch (trigger) {
        case ApplyTrigger::Start:
            return "Start";
        case ApplyTrigger::Change:
            return "Änderung";
        case ApplyTrigger::Manual:
            return "manuell";
    }
    return "";
}

const MonitorConfig* find_monitor_config(const std::vector<MonitorConfig>& monitors, std::string_view deviceid) {
    const auto found = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorConfig& entry) {
        return same_device_id(entry.deviceid, deviceid);
    });
    return found == monitors.end() ? nullptr : &*found;
}

bool trigger_allows(ApplyTrigger trigger, std::uint8_t setonstart, std::uint8_t setonchange) {
    switch (trigger) {
        case ApplyTrigger::Start:
            return setonstart == 1;
        case ApplyTrigger::Change:
            return setonchange == 1;
        case ApplyTrigger::Manual:
            return true;
    }
    return false;
}

std::uint32_t topology_flags(std::string_view mode) {
    return SDC_APPLY_FLAG | (mode == "clone" ? SDC_TOPOLOGY_CLONE_FLAG : SDC_TOPOLOGY_EXTEND_FLAG);
}

}  // namespace veyra
