/*
 * Keeps what became of each part of a wanted state, compares read-back values with wanted ones,
 * and turns both into log lines. Mode outcomes are found by device id, while scaling and HDR
 * outcomes are matched by position, so they must be added in the order of the wanted settings.
 * modes_to_check names the modes worth reading back, mode_not_taken and first_misplaced find what
 * differs, and the line and error builders word it. result_lines comes last, once the outcomes are
 * final.
 */
#include "apply/outcomes.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "apply/setting_rules.hpp"
#include "common/text_convert.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// A misplaced monitor's values in the order both of its texts take them: its id, where it
// stands, where it should stand.
template <class Fill>
std::string with_misplaced_values(const Misplaced& misplaced, Fill fill_in) {
    // The decimal texts are temporaries that die at the end of this statement, so fill_in must
    // build its text before it returns and must not keep the views.
    return fill_in({misplaced.wanted.deviceid, decimal_text(misplaced.x), decimal_text(misplaced.y),
                    decimal_text(misplaced.wanted.x), decimal_text(misplaced.wanted.y)});
}

std::optional<std::string> layout_line(const LayoutStep& step, const Result<void>& outcome) {
    // The stored outcome counts only for a target. A refused or unfitting layout was never
    // attempted, so its line comes from the step itself, whatever the outcome says.
    if (const LayoutTarget* target = std::get_if<LayoutTarget>(&step)) {
        if (!outcome.ok()) {
            return log_message(log_text::LAYOUT_FAILED, {outcome.error()});
        }
        return log_message(log_text::LAYOUT_SET, {decimal_text(target->positions.size()), target->primary});
    }
    if (const LayoutRefused* refused = std::get_if<LayoutRefused>(&step)) {
        return log_message(log_text::LAYOUT_FAILED, {refused->why});
    }
    if (const NoLayoutFits* none = std::get_if<NoLayoutFits>(&step)) {
        return log_message(log_text::NO_LAYOUT, {decimal_text(none->monitors)});
    }
    return std::nullopt;
}

// One line per wanted setting with the key, in order: its outcome's, or no result.
template <class Key, class Outcome, class Line>
void append_setting_lines(std::vector<std::string>& lines, const std::vector<WantedSettings>& settings, Key key,
                          const std::vector<Outcome>& outcomes, Line line_of) {
    std::size_t next = 0;
    for (const WantedSettings& wanted : settings) {
        // A setting without the key has no outcome, so next stays put. With A lacking a scale and
        // B and C having one, outcomes[0] belongs to B and outcomes[1] to C; advancing for A would
        // shift every later line.
        if (!(wanted.*key)) {
            continue;
        }
        lines.push_back(next < outcomes.size() ? line_of(wanted.deviceid, outcomes[next]).message()
                                               : log_message(log_text::NO_RESULT, {wanted.deviceid}));
        ++next;
    }
}

}  // namespace

void ModeOutcomes::insert_or_assign(std::string_view deviceid, Result<void> outcome) {
    // Removing the old entry first keeps one entry per id, which find and erase rely on when they
    // stop at the first match.
    erase(deviceid);
    outcomes_.emplace_back(deviceid, std::move(outcome));
}

void ModeOutcomes::erase(std::string_view deviceid) {
    // An id stands once; the order of the list does not count.
    for (auto& each : outcomes_) {
        if (each.first == deviceid) {
            // The last entry fills the gap, so nothing else shifts. When the match is itself the
            // last entry, the move is skipped, as it would move the entry onto itself. The return
            // matters too: pop_back ends the validity of the loop's end iterator.
            if (&each != &outcomes_.back()) {
                each = std::move(outcomes_.back());
            }
            outcomes_.pop_back();
            return;
        }
    }
}

const Result<void>* ModeOutcomes::find(std::string_view deviceid) const {
    for (const auto& [id, outcome] : outcomes_) {
        if (id == deviceid) {
            return &outcome;
        }
    }
    return nullptr;
}

Outcomes all_failed(const WantedState& wanted, const Error& why) {
    // The second value is the layout's outcome. It is set even when no layout was wanted, which
    // does no harm because layout_line reads it only for a target.
    Outcomes outcomes{{}, why};
    for (const WantedMode& mode : wanted.modes) {
        outcomes.modes.insert_or_assign(mode.deviceid, why);
    }
    for (const WantedSettings& settings : wanted.settings) {
        // One error goes in per wanted value and none for an absent one, which keeps the lists in
        // step with append_setting_lines.
        if (settings.scale) {
            outcomes.scales.push_back(why);
        }
        if (settings.hdr) {
            outcomes.hdrs.push_back(why);
        }
    }
    return outcomes;
}

std::vector<WantedMode> modes_to_check(const std::vector<WantedMode>& modes, const Outcomes& outcomes) {
    std::vector<WantedMode> checked;
    for (const WantedMode& mode : modes) {
        const Result<void>* outcome = outcomes.modes.find(mode.deviceid);
        // Of two wanted modes with the same id the first is kept; both share one stored outcome,
        // since outcomes are held by id.
        const bool listed = std::any_of(checked.begin(), checked.end(),
                                        [&](const WantedMode& each) { return each.deviceid == mode.deviceid; });
        if (outcome != nullptr && outcome->ok() && !listed) {
            checked.push_back(mode);
        }
    }
    return checked;
}

std::optional<DisplayMode> mode_not_taken(const DisplayMode& wanted, const DisplayMode& running) {
    // Parts that were not wanted are blanked before comparing, so they neither count as a
    // difference nor show up in the error text. If 1920x1080 is wanted without a rate and the
    // monitor runs 1920x1080 at 60, the rate is dropped and the mode counts as taken.
    const DisplayMode compared{running.width, running.height, wanted.refresh ? running.refresh : std::nullopt,
                               wanted.rotation ? running.rotation : std::nullopt};
    const bool taken = compared.width == wanted.width && compared.height == wanted.height &&
                       (!compared.refresh || compared.refresh == wanted.refresh) &&
                       (!compared.rotation || compared.rotation == wanted.rotation);
    if (taken) {
        return std::nullopt;
    }
    return compared;
}

bool rate_moved(const DisplayMode& wanted, const DisplayMode& running) {
    // Both rates must be present; otherwise a missing one would compare as unequal and pass for a
    // moved rate.
    return wanted.refresh && running.refresh && running.refresh != wanted.refresh;
}

std::string mode_not_taken_line(const WantedMode& wanted, const DisplayMode& running) {
    return log_message(log_text::JOINT_CHANGE_NOT_MADE, {wanted.deviceid, mode_text(running), mode_text(wanted.mode)});
}

Error other_mode_error(const WantedMode& wanted, const DisplayMode& running) {
    return Error{fill(log_text::OUTCOME_OTHER_MODE, {mode_text(running), mode_text(wanted.mode)})};
}

std::optional<Misplaced> first_misplaced(const LayoutTarget& layout, const ReadMonitor& read) {
    for (const LayoutPosition& position : layout.positions) {
        const std::optional<MonitorState> monitor = read(position.deviceid);
        // Either coordinate is enough: a monitor wanted at (1920, 0) and read at (1920, 120) is
        // returned with x 1920 and y 120.
        if (monitor && (monitor->x != position.x || monitor->y != position.y)) {
            return Misplaced{position, monitor->x, monitor->y};
        }
    }
    return std::nullopt;
}

std::string misplaced_line(const Misplaced& misplaced) {
    return with_misplaced_values(misplaced, [](std::initializer_list<std::string_view> values) {
        return log_message(log_text::LAYOUT_NOT_MADE, values);
    });
}

Error misplaced_error(const Misplaced& misplaced) {
    return Error{with_misplaced_values(misplaced, [](std::initializer_list<std::string_view> values) {
        return fill(log_text::OUTCOME_OTHER_POSITION, values);
    })};
}

std::vector<std::string> result_lines(const WantedState& wanted, const Outcomes& outcomes) {
    std::vector<std::string> lines;
    for (const WantedMode& mode : wanted.modes) {
        // A monitor wanted twice gets two lines from the same outcome, each showing its own wanted
        // mode.
        const Result<void>* outcome = outcomes.modes.find(mode.deviceid);
        if (outcome == nullptr) {
            lines.push_back(log_message(log_text::NO_RESULT, {mode.deviceid}));
        } else if (outcome->ok()) {
            lines.push_back(log_message(log_text::RESOLUTION_SET, {mode.deviceid, mode_text(mode.mode)}));
        } else {
            lines.push_back(log_message(log_text::RESOLUTION_FAILED, {mode.deviceid, outcome->error()}));
        }
    }
    if (std::optional<std::string> line = layout_line(wanted.layout, outcomes.layout)) {
        lines.push_back(std::move(*line));
    }
    append_setting_lines(lines, wanted.settings, &WantedSettings::scale, outcomes.scales, scale_line);
    append_setting_lines(lines, wanted.settings, &WantedSettings::hdr, outcomes.hdrs, hdr_line);
    return lines;
}

}  // namespace veyra
