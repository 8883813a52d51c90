/*
 * Plans scaling and HDR changes from values already read, and judges the values read back after
 * them; it makes no display call itself. For each setting a plan function returns an error, no
 * change, or the change to make, and an outcome function then compares the read-back with the
 * wish. Scaling is read as steps relative to the recommended value and translated through
 * SCALE_PERCENTS. The line functions turn the outcomes into log texts.
 */
#include "apply/setting_rules.hpp"

#include <algorithm>

#include "common/text_convert.hpp"
#include "config/config.hpp"

namespace veyra {
namespace {

// The table's value at this index; nothing outside it. 64 bits: steps are any INT32 Windows gives.
std::optional<std::uint16_t> scale_at(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(SCALE_PERCENTS.size())) {
        return std::nullopt;
    }
    return SCALE_PERCENTS[static_cast<std::size_t>(index)];
}

std::int64_t step_index(std::int32_t step, const ScaleSteps& steps) {
    // Widened before subtracting, since the difference of two INT32 values can overflow 32 bits.
    // With minimum -2, step -2 gives index 0 and step 1 gives index 3.
    return std::int64_t{step} - steps.minimum;
}

Error unusable_steps(const ScaleSteps& steps) {
    return Error{fill(log_text::SCALE_STEPS_UNUSABLE,
                      {decimal_text(steps.minimum), decimal_text(steps.current), decimal_text(steps.maximum)})};
}

std::string percent_text(std::uint16_t percent) {
    return decimal_text(percent);
}

}  // namespace

Error device_info_get_failed(std::string_view request, std::string_view error_text) {
    return Error{fill(log_text::DEVICE_INFO_GET_FAILED, {request, error_text})};
}

Error device_info_set_failed(std::string_view request, std::string_view error_text) {
    return Error{fill(log_text::DEVICE_INFO_SET_FAILED, {request, error_text})};
}

std::optional<std::uint16_t> recommended_scale(const ScaleSteps& steps) {
    // Step 0 is the recommended scale, so its index is -minimum: with minimum -2 it is the third
    // table value. A positive minimum gives a negative index and so no value.
    return scale_at(step_index(0, steps));
}

std::optional<std::uint16_t> current_scale(const ScaleSteps& steps) {
    return steps.current == SCALE_STEP_NOTHING_STORED ? recommended_scale(steps)
                                                      : scale_at(step_index(steps.current, steps));
}

std::optional<std::uint16_t> captured_scale(const ScaleSteps& steps) {
    // With nothing stored, the monitor merely follows the recommendation, so no value is captured,
    // although current_scale would name one.
    return steps.current == SCALE_STEP_NOTHING_STORED ? std::nullopt : current_scale(steps);
}

Result<ScaleChange> plan_scale(std::uint16_t wanted, const Result<ScaleSteps>& read, bool can_set) {
    if (!read) {
        return Error{read.error()};
    }
    const ScaleSteps& steps = read.value();
    // Tested before the range and can_set, so a monitor already at the wanted scale succeeds even
    // where nothing could be set.
    if (current_scale(steps) == wanted) {
        return ScaleChange{};
    }
    if (steps.maximum < steps.minimum) {
        return unusable_steps(steps);
    }
    // Step minimum is the table's first value; the range ends at maximum or the table's end.
    const auto wanted_at = std::find(SCALE_PERCENTS.begin(), SCALE_PERCENTS.end(), wanted) - SCALE_PERCENTS.begin();
    // The maximum is not below the minimum here, so top is at least 0 and scale_at(top) below has
    // a value. With steps from -2 to 4, top is 6 or the last table index, whichever is smaller.
    const std::int64_t top = std::min(step_index(steps.maximum, steps), std::int64_t{SCALE_PERCENTS.size() - 1});
    // A percentage missing from the table has the table's size as its index, which lies above top,
    // so it is refused here too.
    if (wanted_at > top) {
        return Error{fill(log_text::SCALE_NOT_POSSIBLE,
                          {percent_text(wanted), percent_text(SCALE_PERCENTS.front()), percent_text(*scale_at(top))})};
    }
    if (!can_set) {
        return Error{fill(log_text::SET_DEVICE_INFO_MISSING)};
    }
    // Turns the index back into a step: index 3 with minimum -2 gives step 1. The check against
    // top keeps it at or below maximum, so the cast loses nothing.
    return ScaleChange{true, static_cast<std::int32_t>(wanted_at + steps.minimum)};
}

Result<std::uint16_t> scale_outcome(std::uint16_t wanted, const Result<ScaleSteps>& read_back) {
    if (!read_back) {
        return Error{read_back.error()};
    }
    const std::optional<std::uint16_t> current = current_scale(read_back.value());
    if (!current) {
        return unusable_steps(read_back.value());
    }
    if (*current != wanted) {
        return Error{fill(log_text::OUTCOME_OTHER_SCALE, {percent_text(*current), percent_text(wanted)})};
    }
    return *current;
}

bool sets_its_source(const std::vector<std::optional<SourceKey>>& sources, std::size_t at) {
    if (at >= sources.size() || !sources[at]) {
        return false;
    }
    // Of several entries that share a source, only the last sets it. For sources {A, B, A}, entry
    // 0 gives false and entries 1 and 2 give true. An entry without a source gives false and never
    // hides another.
    return std::find(sources.begin() + static_cast<std::ptrdiff_t>(at) + 1, sources.end(), sources[at]) ==
           sources.end();
}

HdrState hdr_state(const AdvancedColorInfo2Read& newer) {
    constexpr std::uint32_t ACTIVE_COLOR_MODE_HDR = 2;
    return HdrState{HdrRequests::Newer, newer.high_dynamic_range_supported,
                    newer.active_color_mode == ACTIVE_COLOR_MODE_HDR};
}

HdrState hdr_state(const AdvancedColorInfoRead& older) {
    return HdrState{HdrRequests::Older, older.advanced_color_supported, older.advanced_color_enabled};
}

std::optional<bool> captured_hdr(const HdrState& state) {
    return state.supported ? std::optional<bool>(state.on) : std::nullopt;
}

Result<HdrChange> plan_hdr(bool wanted_on, const Result<HdrState>& read, bool can_set) {
    if (!read) {
        return Error{read.error()};
    }
    const HdrState& state = read.value();
    if (!state.supported && wanted_on) {
        return Error{fill(log_text::HDR_UNSUPPORTED)};
    }
    // A monitor without HDR that is wanted off needs no change, and neither does one already in
    // the wanted state. Both pass before can_set is asked.
    if (!state.supported || state.on == wanted_on) {
        return HdrChange{false, wanted_on, state.requests};
    }
    if (!can_set) {
        return Error{fill(log_text::SET_DEVICE_INFO_MISSING)};
    }
    // The change carries the kind of request the state was read with, Newer or Older.
    return HdrChange{true, wanted_on, state.requests};
}

Result<bool> hdr_outcome(bool wanted_on, const Result<HdrState>& read_back) {
    if (!read_back) {
        return Error{read_back.error()};
    }
    const bool on = read_back.value().on;
    // The error names the state that was read: "an" means HDR is still on though off was wanted.
    if (on != wanted_on) {
        return Error{fill(log_text::OUTCOME_OTHER_HDR, {on ? "an" : "aus"})};
    }
    return on;
}

std::string SettingLine::message() const {
    return value ? log_message(text, {monitor, *value}) : log_message(text, {monitor});
}

SettingLine scale_line(std::string_view deviceid, const Result<std::uint16_t>& outcome) {
    if (!outcome) {
        return SettingLine{log_text::SCALE_FAILED, std::string(deviceid), outcome.error()};
    }
    return SettingLine{log_text::SCALE_SET, std::string(deviceid), percent_text(outcome.value())};
}

SettingLine hdr_line(std::string_view deviceid, const Result<bool>& outcome) {
    if (!outcome) {
        return SettingLine{log_text::HDR_FAILED, std::string(deviceid), outcome.error()};
    }
    // No value is given, so message() fills in the monitor alone; the choice of text already says
    // on or off.
    return SettingLine{outcome.value() ? log_text::HDR_ON : log_text::HDR_OFF, std::string(deviceid)};
}

}  // namespace veyra
