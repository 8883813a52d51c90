#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/wanted_state.hpp"
#include "common/result.hpp"
#include "display/display_state.hpp"

namespace veyra {

// Per mode, by device id byte for byte: a success or an error text; an id without either got no
// result. A list searched in turn: an apply has a handful of monitors.
class ModeOutcomes {
public:
    // Stores the outcome under the id, in place of any stored there before.
    void insert_or_assign(std::string_view deviceid, Result<void> outcome);
    void erase(std::string_view deviceid);
    // The outcome stored under the id, or nullptr when there is none.
    const Result<void>* find(std::string_view deviceid) const;

private:
    std::vector<std::pair<std::string, Result<void>>> outcomes_;
};

// What became of a wanted state: per mode its outcome; the layout's outcome, which stands unless
// a step fails; and per wanted scaling and per wanted HDR state, in the order of the wanted
// settings that have one, the value that stands after its phase or an error text (one past the
// end got no result).
struct Outcomes {
    ModeOutcomes modes;
    Result<void> layout;
    std::vector<Result<std::uint16_t>> scales{};  // percent
    std::vector<Result<bool>> hdrs{};             // HDR on
};

// Every mode, the layout and every setting failed for one reason.
Outcomes all_failed(const WantedState& wanted, const Error& why);

// The modes to read back after a change: each whose success stands, a monitor wanted twice once,
// in the wanted order.
std::vector<WantedMode> modes_to_check(const std::vector<WantedMode>& modes, const Outcomes& outcomes);

// What a monitor running at `running` runs at in the parts that `wanted` sets, when that is not
// `wanted`: the size, and the rate and the rotation where `wanted` has one. A part the read-back
// does not name is left out, so it cannot differ. Nothing when the monitor runs at `wanted`.
std::optional<DisplayMode> mode_not_taken(const DisplayMode& wanted, const DisplayMode& running);

// Whether a monitor whose mode is `wanted` runs at another refresh rate than the wanted one, as
// far as the read-back names one.
bool rate_moved(const DisplayMode& wanted, const DisplayMode& running);

// The line that sends a mode the joint change did not take the per-monitor way, and the error
// text of one the per-monitor route left at another mode.
std::string mode_not_taken_line(const WantedMode& wanted, const DisplayMode& running);
Error other_mode_error(const WantedMode& wanted, const DisplayMode& running);

// A monitor of the arrangement whose desktop does not stand where it should.
struct Misplaced {
    LayoutPosition wanted;  // the monitor and where it should stand
    std::int32_t x = 0;     // where it stands
    std::int32_t y = 0;

    friend bool operator==(const Misplaced&, const Misplaced&) = default;
};

// One monitor as the last query shows it, by its id as detected; nothing when that query has no
// path for it or no source mode on its path.
using ReadMonitor = std::function<std::optional<MonitorState>(const std::string& deviceid)>;

// The first monitor of the arrangement, in its order, that the read-back shows elsewhere; the
// monitors after it are not read. A monitor that cannot be read shows nothing against it.
std::optional<Misplaced> first_misplaced(const LayoutTarget& layout, const ReadMonitor& read);

// The line that sends the arrangement the per-monitor way, and the error text when that route
// left a monitor elsewhere too.
std::string misplaced_line(const Misplaced& misplaced);
Error misplaced_error(const Misplaced& misplaced);

// The lines that end an apply: one per wanted mode, in order (set, failed and why, or no
// result), then the layout's: set or failed for a target, and for none why, when that is worth
// a line; then one per wanted scaling and one per wanted HDR state, each in order.
std::vector<std::string> result_lines(const WantedState& wanted, const Outcomes& outcomes);

}  // namespace veyra
