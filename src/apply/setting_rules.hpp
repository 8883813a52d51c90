#pragma once

// The plain decisions of the two settings a monitor keeps beside its mode: display scaling and
// HDR. What Windows reports comes in as plain values (the Windows side reads the packets of
// display/device_info_win.hpp); what goes out is whether and what to set, and the one line each
// monitor with the key gets.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "logging/log_messages.hpp"

namespace veyra {

// The names the details give the requests: "DisplayConfigGetDeviceInfo (DpiScale) ...".
inline constexpr std::string_view DPI_SCALE_REQUEST = "DpiScale";                        // types -3, -4
inline constexpr std::string_view ADVANCED_COLOR_INFO_REQUEST = "AdvancedColorInfo";     // type 9
inline constexpr std::string_view ADVANCED_COLOR_STATE_REQUEST = "AdvancedColorState";   // type 10
inline constexpr std::string_view ADVANCED_COLOR_INFO_2_REQUEST = "AdvancedColorInfo2";  // type 15
inline constexpr std::string_view HDR_STATE_REQUEST = "HdrState";                        // type 16

// The details of a failed request: its name and the Windows error text of its result.
Error device_info_get_failed(std::string_view request, std::string_view error_text);
Error device_info_set_failed(std::string_view request, std::string_view error_text);

// ---- Display scaling ------------------------------------------------------------------------

// The current step that stands for none stored: the monitor runs at its recommended value.
inline constexpr std::int32_t SCALE_STEP_NOTHING_STORED = 1234568;

// What the scaling request (type -3) reports for a source: steps of SCALE_PERCENTS relative to
// the monitor's recommended value, which is SCALE_PERCENTS[-minimum]; step s is
// SCALE_PERCENTS[s - minimum].
struct ScaleSteps {
    std::int32_t minimum = 0;
    std::int32_t current = 0;
    std::int32_t maximum = 0;

    friend bool operator==(const ScaleSteps&, const ScaleSteps&) = default;
};

// The recommended value in percent; nothing when -minimum lies outside the table.
std::optional<std::uint16_t> recommended_scale(const ScaleSteps& steps);

// The value the monitor runs at: the current step's, the recommended one when none is stored.
// A step outside minimum..maximum is taken as it is, never clamped into the range; nothing when
// it lies outside the table.
std::optional<std::uint16_t> current_scale(const ScaleSteps& steps);

// What a capture takes into the entry: the current value when Windows has one stored and it is
// in the table, else nothing (the key stays as it is).
std::optional<std::uint16_t> captured_scale(const ScaleSteps& steps);

// What the scaling phase does for a monitor whose entry asks for `wanted` percent.
struct ScaleChange {
    bool needed = false;    // false: the wanted value stands already
    std::int32_t step = 0;  // when needed: the step to set, relative to the recommended value

    friend bool operator==(const ScaleChange&, const ScaleChange&) = default;
};

// takes:  the wanted value (one of SCALE_PERCENTS), the read (or its failure), and whether
//         DisplayConfigSetDeviceInfo is there
// gives:  no change when the wanted value stands, else the step for it
// fails:  with the read's failure; when no step lies in minimum..maximum, with
//         SCALE_STEPS_UNUSABLE; when the wanted value's step does not, with SCALE_NOT_POSSIBLE and
//         the range in percent; when a change is needed but cannot be made, with
//         SET_DEVICE_INFO_MISSING
Result<ScaleChange> plan_scale(std::uint16_t wanted, const Result<ScaleSteps>& read, bool can_set);

// After the phase, from the read-back: the value when it is the wanted one; otherwise an error,
// OUTCOME_OTHER_SCALE (a clone group's other entry set its own value, say), SCALE_STEPS_UNUSABLE,
// or the read's failure.
Result<std::uint16_t> scale_outcome(std::uint16_t wanted, const Result<ScaleSteps>& read_back);

// A source as the paths name it (the adapter's LUID and the source id).
struct SourceKey {
    std::uint32_t adapter_low = 0;
    std::int32_t adapter_high = 0;
    std::uint32_t id = 0;

    friend bool operator==(const SourceKey&, const SourceKey&) = default;
};

// Whether the monitor at `at` of the monitors with `scale` (in target order, each with its
// source; nothing for one without a path) sets its source's scaling: no later one has the same
// source. A clone group shares one scaling, so, as for its size, its last monitor's value is set,
// and the earlier ones' read-back reports that value.
bool sets_its_source(const std::vector<std::optional<SourceKey>>& sources, std::size_t at);

// ---- HDR ------------------------------------------------------------------------------------

// Which pair of requests a monitor is read and set with: the newer one (types 15 and 16, from
// Windows 11 24H2 on), or the older one (types 9 and 10) when the newer read fails. The older
// set request does not switch HDR on under 24H2 with automatic colour management, which is why
// the newer pair comes first.
enum class HdrRequests { Newer, Older };

// A monitor's HDR as read.
struct HdrState {
    HdrRequests requests = HdrRequests::Newer;
    bool supported = false;
    bool on = false;

    friend bool operator==(const HdrState&, const HdrState&) = default;
};

// What the newer read (type 15) reports.
struct AdvancedColorInfo2Read {
    bool high_dynamic_range_supported = false;
    std::uint32_t active_color_mode = 0;  // 0 SDR, 1 wide colour, 2 HDR
};

// What the older read (type 9) reports.
struct AdvancedColorInfoRead {
    bool advanced_color_supported = false;
    bool advanced_color_enabled = false;
};

// A monitor's HDR by the newer read (supported: highDynamicRangeSupported; on: activeColorMode
// 2), or by the older one, which is asked only when the newer fails (supported:
// advancedColorSupported; on: advancedColorEnabled).
HdrState hdr_state(const AdvancedColorInfo2Read& newer);
HdrState hdr_state(const AdvancedColorInfoRead& older);

// What a capture takes into the entry: the state of a monitor that has HDR, else nothing.
std::optional<bool> captured_hdr(const HdrState& state);

// What the HDR phase does for a monitor whose entry asks for HDR on or off.
struct HdrChange {
    bool needed = false;  // false: it stands already (a monitor without HDR stands off)
    bool enable = false;
    HdrRequests requests = HdrRequests::Newer;  // the pair whose read succeeded

    friend bool operator==(const HdrChange&, const HdrChange&) = default;
};

// takes:  the wanted state, the read (or its failure), and whether DisplayConfigSetDeviceInfo is
//         there
// gives:  no change when the monitor is so already, else the change with the pair that read it
// fails:  with the read's failure; HDR_UNSUPPORTED when on is wanted from a monitor without HDR;
//         SET_DEVICE_INFO_MISSING when a change is needed but cannot be made
Result<HdrChange> plan_hdr(bool wanted_on, const Result<HdrState>& read, bool can_set);

// After the phase, from the read-back: the state when it is the wanted one; otherwise
// OUTCOME_OTHER_HDR with the state read back ("an" or "aus"), or the read's failure.
Result<bool> hdr_outcome(bool wanted_on, const Result<HdrState>& read_back);

// ---- The lines ------------------------------------------------------------------------------

// One monitor's line of a setting: the text, the monitor's id, and the value, if the text has one.
struct SettingLine {
    LineText text;
    std::string monitor;
    std::optional<std::string> value{};

    // The line as the log shows it.
    std::string message() const;
};

// SCALE_SET with the value that stands, or SCALE_FAILED with the error.
SettingLine scale_line(std::string_view deviceid, const Result<std::uint16_t>& outcome);

// HDR_ON or HDR_OFF by the state that stands, or HDR_FAILED with the error.
SettingLine hdr_line(std::string_view deviceid, const Result<bool>& outcome);

}  // namespace veyra
