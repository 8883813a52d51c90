/*
 * Imitates the Windows display configuration calls in memory, so that code can query and change
 * monitors while the real desktop stays as it is. The state is held twice: sources_ and targets_
 * say what the desktops and monitors run at, while paths and modes are the records that a query
 * hands out, so a change to one side has to be carried to the other. An imitated call announces
 * itself, decides its result, changes the state on success and ends in record, which keeps its
 * arguments and result. Changes of size go through choose_mode and run_at, moves through
 * move_source, and settle_desktops comes after them because it needs the final sizes and
 * positions.
 */
#include "scripted_display_api.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "monitor_fixture.hpp"

namespace veyra::tests {
namespace {

// Copies the text into a zero-filled array and throws when it does not fit, so that a test does
// not go on with a cut name. Exactly N units are accepted and then leave no zero at the end: a GDI
// name of 31 units keeps one, a name of 32 fills the array. units_view copes with both.
template <std::size_t N>
std::array<char16_t, N> fixed_units(std::u16string_view text, const char* what) {
    if (text.size() > N) {
        throw std::invalid_argument(std::string(what) + " is longer than its Windows array");
    }
    std::array<char16_t, N> units{};
    std::copy(text.begin(), text.end(), units.begin());
    return units;
}

// The text up to the first zero unit, or the whole array when it has none, so that a padded name
// compares equal to the plain one. The view points into the array and must not outlive it.
template <std::size_t N>
std::u16string_view units_view(const std::array<char16_t, N>& units) {
    return std::u16string_view(units.data(),
                               static_cast<std::size_t>(std::find(units.begin(), units.end(), 0) - units.begin()));
}

// Copies the string, because the record of a call outlives the caller's pointer. A null stays
// apart from an empty name, so that a test can tell which one was passed. The cast relies on
// wchar_t having 16 bits, as it does on Windows.
std::optional<std::u16string> wide_argument(LPCWSTR text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

using MonitorMode = ScriptedDisplayApi::MonitorMode;

// At a quarter turn the desktop's width and height are the monitor's height and width; a half turn
// leaves them in place. The same swap converts in both directions: a 1080x1920 desktop at ROTATE90
// is a 1920x1080 monitor mode, and back.
bool turned(DISPLAYCONFIG_ROTATION rotation) {
    return rotation == DISPLAYCONFIG_ROTATION_ROTATE90 || rotation == DISPLAYCONFIG_ROTATION_ROTATE270;
}

// Rates are matched in whole hertz, as a user names them: 60000/1001 is 60.
UINT32 whole_hertz(DISPLAYCONFIG_RATIONAL rate) {
    // Adding half the denominator rounds to the nearest whole number: (60000 + 500) / 1001 is 60,
    // where the plain division gives 59. The sum is made in 64 bits so that a large numerator
    // cannot overflow it, and a rate with a zero denominator counts as 0 instead of dividing by
    // zero.
    return rate.Denominator == 0
               ? 0
               : static_cast<UINT32>((std::uint64_t{rate.Numerator} + rate.Denominator / 2) / rate.Denominator);
}

// Takes the smaller from the larger, as an unsigned a - b would wrap round: 50 and 60 give 10 in
// either order.
UINT32 distance(UINT32 a, UINT32 b) {
    return a > b ? a - b : b - a;
}

// The mode a monitor that lists `supported` takes for a desktop of this size at this rotation:
// at the rate asked for or, without one, at `current` where listed and else the highest rate
// listed for the size. With `nearest`, when no listed mode fits, the one of the nearest size,
// then of the nearest rate. Nothing when none fits. A monitor without a list takes anything.
std::optional<MonitorMode> choose_mode(const std::vector<MonitorMode>& supported, UINT32 width, UINT32 height,
                                       DISPLAYCONFIG_ROTATION rotation, std::optional<DISPLAYCONFIG_RATIONAL> rate,
                                       DISPLAYCONFIG_RATIONAL current, bool nearest) {
    // The lists hold modes as the unturned monitor has them, so the desktop size is turned back
    // before the search. The result stays in that form, and a caller that needs the desktop size
    // from it has to swap it again.
    const UINT32 own_width = turned(rotation) ? height : width;
    const UINT32 own_height = turned(rotation) ? width : height;
    if (supported.empty()) {
        // The rate passes through as the fraction it was given, not rounded to whole hertz.
        return MonitorMode{own_width, own_height, rate.value_or(current)};
    }
    // With no rate asked for, the present one is looked for first; `best` below is only the
    // fallback.
    const UINT32 wanted_hz = whole_hertz(rate.value_or(current));
    const MonitorMode* best = nullptr;
    for (const MonitorMode& mode : supported) {
        if (mode.width != own_width || mode.height != own_height) {
            continue;
        }
        // The first entry with the same whole rate wins, so the order of the list decides between
        // 60/1 and 60000/1001. The listed fraction is returned, not the one asked for: a request
        // for 60/1 can come back as 60000/1001.
        if (whole_hertz(mode.refresh) == wanted_hz) {
            return mode;
        }
        // Only collected when no rate was asked for. A rate that was asked for and is not listed
        // has to fail or go on to the nearest search, not end quietly at another rate.
        if (!rate && (best == nullptr || whole_hertz(mode.refresh) > whole_hertz(best->refresh))) {
            best = &mode;
        }
    }
    if (best != nullptr) {
        return *best;
    }
    if (!nearest) {
        return std::nullopt;
    }
    // Pairs compare by their first member, so the size decides and the rate only breaks ties. For
    // 1900x1080 at 75 Hz, a listed 1920x1080 at 60 costs {20, 15} and beats 1680x1050 at 75, which
    // costs {250, 0}.
    const auto cost = [&](const MonitorMode& mode) {
        return std::pair{distance(mode.width, own_width) + distance(mode.height, own_height),
                         distance(whole_hertz(mode.refresh), wanted_hz)};
    };
    // The list is not empty here, so the iterator can be read. Of several modes at the same cost
    // the first listed one wins.
    return *std::min_element(supported.begin(), supported.end(),
                             [&](const MonitorMode& a, const MonitorMode& b) { return cost(a) < cost(b); });
}

// The DEVMODE calls speak in DMDO_ values, while the state and the paths hold
// DISPLAYCONFIG_ROTATION values. An orientation out of range turns into identity here, so a caller
// that wants to refuse one has to check it separately, as ChangeDisplaySettingsExW does.
DISPLAYCONFIG_ROTATION rotation_of_orientation(DWORD orientation) {
    switch (orientation) {
        case DMDO_90:
            return DISPLAYCONFIG_ROTATION_ROTATE90;
        case DMDO_180:
            return DISPLAYCONFIG_ROTATION_ROTATE180;
        case DMDO_270:
            return DISPLAYCONFIG_ROTATION_ROTATE270;
        default:
            return DISPLAYCONFIG_ROTATION_IDENTITY;
    }
}

// The way back from rotation_of_orientation for the four rotations; any other value reads as
// DMDO_DEFAULT.
DWORD orientation_of_rotation(DISPLAYCONFIG_ROTATION rotation) {
    switch (rotation) {
        case DISPLAYCONFIG_ROTATION_ROTATE90:
            return DMDO_90;
        case DISPLAYCONFIG_ROTATION_ROTATE180:
            return DMDO_180;
        case DISPLAYCONFIG_ROTATION_ROTATE270:
            return DMDO_270;
        default:
            return DMDO_DEFAULT;
    }
}

// The four rotations are consecutive values that start above 0, so a path whose rotation was left
// zeroed is outside the range. SetDisplayConfig treats such a path as unturned.
bool valid_rotation(DISPLAYCONFIG_ROTATION rotation) {
    return rotation >= DISPLAYCONFIG_ROTATION_IDENTITY && rotation <= DISPLAYCONFIG_ROTATION_ROTATE270;
}

// The packet size of a scaling or HDR request; 0 for another type.
UINT32 settings_packet_size(DISPLAYCONFIG_DEVICE_INFO_TYPE type) {
    // The types are compared as plain numbers, the same form that keys the answers maps. The size
    // also serves as the test for a known request: packet_bytes and fail_request take 0 to mean
    // that the type is not one of these.
    switch (static_cast<UINT32>(type)) {
        case static_cast<UINT32>(GetDpiScale::TYPE):
            return sizeof(GetDpiScale);
        case static_cast<UINT32>(SetDpiScale::TYPE):
            return sizeof(SetDpiScale);
        case static_cast<UINT32>(GetAdvancedColorInfo::TYPE):
            return sizeof(GetAdvancedColorInfo);
        case static_cast<UINT32>(SetAdvancedColorState::TYPE):
            return sizeof(SetAdvancedColorState);
        case static_cast<UINT32>(GetAdvancedColorInfo2::TYPE):
            return sizeof(GetAdvancedColorInfo2);
        case static_cast<UINT32>(SetHdrState::TYPE):
            return sizeof(SetHdrState);
        default:
            return 0;
    }
}

// The requests for which success without a change has a meaning. ignore_request refuses the
// others, since a get that reported success without an answer would leave the caller's packet
// unfilled.
bool is_set_request(DISPLAYCONFIG_DEVICE_INFO_TYPE type) {
    return type == SetDpiScale::TYPE || type == SetAdvancedColorState::TYPE || type == SetHdrState::TYPE;
}

// Scaling belongs to the source and HDR to the target, so this picks the answers map that a
// scripted result is stored in. It has to agree with the handlers: get_scaling and set_scaling
// read the source's map, get_color_info and set_hdr_state the target's.
bool is_scaling_request(DISPLAYCONFIG_DEVICE_INFO_TYPE type) {
    return type == GetDpiScale::TYPE || type == SetDpiScale::TYPE;
}

// The whole packet of a scaling or HDR request of the right size, for the call's record.
std::vector<unsigned char> packet_bytes(const DISPLAYCONFIG_DEVICE_INFO_HEADER& request) {
    // The size that the header claims has to match before anything behind the header is read, or a
    // short buffer would be read past its end. An empty result therefore stands for an unknown
    // type or a wrong size.
    const UINT32 size = settings_packet_size(request.type);
    if (size == 0 || request.size != size) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// A chosen answer for the request's type, if any.
std::optional<LONG> chosen_answer(const std::map<UINT32, LONG>& answers, DISPLAYCONFIG_DEVICE_INFO_TYPE type) {
    // ERROR_SUCCESS is a real entry, put there by ignore_request, so a missing answer has to be
    // nullopt and cannot be told by the value 0.
    const auto found = answers.find(static_cast<UINT32>(type));
    return found != answers.end() ? std::optional<LONG>(found->second) : std::nullopt;
}

}  // namespace

const char* function_name(DisplayFunction function) {
    switch (function) {
        case DisplayFunction::GetDisplayConfigBufferSizes:
            return "GetDisplayConfigBufferSizes";
        case DisplayFunction::QueryDisplayConfig:
            return "QueryDisplayConfig";
        case DisplayFunction::DisplayConfigGetDeviceInfo:
            return "DisplayConfigGetDeviceInfo";
        case DisplayFunction::DisplayConfigSetDeviceInfo:
            return "DisplayConfigSetDeviceInfo";
        case DisplayFunction::SetDisplayConfig:
            return "SetDisplayConfig";
        case DisplayFunction::EnumDisplaySettingsExW:
            return "EnumDisplaySettingsExW";
        case DisplayFunction::ChangeDisplaySettingsExW:
            return "ChangeDisplaySettingsExW";
    }
    // Reached only by a value without a case above. As the switch has no default label, a compiler
    // can point out an enumerator that was added without a name.
    return "?";
}

// Adds a source with its first monitor, switched on, unturned and at 60 Hz. The source and its
// mode have to exist before add_path runs, because the path refers to the source by its id and to
// the mode by its index.
std::size_t ScriptedDisplayApi::add_monitor(std::u16string_view monitor_device_path, std::u16string_view gdi_name,
                                            UINT32 width, UINT32 height) {
    // Adds up the widths of all sources so far, those of monitors that are off included. After
    // monitors of 1920 and 2560 a third one starts at x = 4480, and the first sits at the origin,
    // which makes it the main one.
    LONG left = 0;
    for (const Source& source : sources_) {
        left += static_cast<LONG>(source.width);
    }
    // The id is the source's place in sources_, which makes it unique as long as sources are only
    // ever appended.
    sources_.push_back(Source{static_cast<UINT32>(sources_.size()), fixed_units<32>(gdi_name, "the GDI name"), width,
                              height, POINTL{left, 0}});

    DISPLAYCONFIG_MODE_INFO source_mode{};
    source_mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
    source_mode.id = sources_.back().id;
    source_mode.adapterId = ADAPTER;
    source_mode.sourceMode.width = width;
    source_mode.sourceMode.height = height;
    source_mode.sourceMode.pixelFormat = DISPLAYCONFIG_PIXELFORMAT_32BPP;
    source_mode.sourceMode.position = {left, 0};
    modes.push_back(source_mode);
    // The index is that of the source mode just pushed. It has to be taken before the call, since
    // add_path appends the target mode behind it.
    return add_path(sources_.size() - 1, monitor_device_path, static_cast<UINT32>(modes.size() - 1));
}

// Shows the same source on a further monitor: the new path gets the source id and the source mode
// index of the given one, which is how a cloned desktop looks in these records. path_index is also
// used as a position in paths, so clones have to be added while paths still stands in the order in
// which it was built.
std::size_t ScriptedDisplayApi::add_clone(std::size_t path_index, std::u16string_view monitor_device_path) {
    const std::size_t source = targets_.at(owners_.at(path_index).target).source;
    return add_path(source, monitor_device_path, paths.at(path_index).sourceInfo.modeInfoIdx);
}

// Registers a source and a monitor that no path and no mode mentions, so a query for active paths
// misses it and all_paths lists it as inactive. The index returned counts owners_ rather than
// paths, because this monitor has no path of its own. It takes no room on the desktop until
// supply_topology switches it on.
std::size_t ScriptedDisplayApi::add_off_monitor(std::u16string_view monitor_device_path, std::u16string_view gdi_name,
                                                UINT32 width, UINT32 height, bool connected) {
    sources_.push_back(Source{static_cast<UINT32>(sources_.size()), fixed_units<32>(gdi_name, "the GDI name"), width,
                              height, POINTL{0, 0}});
    Target target{FIRST_TARGET_ID + static_cast<UINT32>(targets_.size()),
                  fixed_units<128>(monitor_device_path, "the monitor device path"), sources_.size() - 1};
    target.on = false;
    // A monitor that is not connected is still listed, but with targetAvailable FALSE, and
    // supply_topology refuses to switch it on.
    target.connected = connected;
    // The size that supply_topology gives the source when this monitor comes on.
    target.off_width = width;
    target.off_height = height;
    targets_.push_back(target);
    owners_.push_back(PathOwner{sources_.size() - 1, targets_.size() - 1});
    return owners_.size() - 1;
}

// Looks for the monitor in the path records themselves, so that a path list replaced by
// SetDisplayConfig counts at once.
bool ScriptedDisplayApi::is_on(std::size_t path_index) const {
    const Target& target = targets_.at(owners_.at(path_index).target);
    return std::any_of(paths.begin(), paths.end(), [&](const DISPLAYCONFIG_PATH_INFO& path) {
        return same_luid(path.targetInfo.adapterId, ADAPTER) && path.targetInfo.id == target.id;
    });
}

// Builds the modes and the path of one lit monitor from what sources_ and targets_ hold.
// supply_topology empties both lists and then calls this once for each pair; as entries are only
// appended, the mode indexes written into earlier paths stay right.
void ScriptedDisplayApi::append_active_records(std::size_t source_index, std::size_t target_index) {
    const Source& source = sources_.at(source_index);
    const Target& target = targets_.at(target_index);
    // A source has one source mode, so an existing one is looked up first. The invalid index marks
    // that none was found.
    UINT32 source_mode_index = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
    for (UINT32 m = 0; m < modes.size(); ++m) {
        if (modes[m].infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && modes[m].id == source.id) {
            source_mode_index = m;
        }
    }
    if (source_mode_index == DISPLAYCONFIG_PATH_MODE_IDX_INVALID) {
        DISPLAYCONFIG_MODE_INFO source_mode{};
        source_mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
        source_mode.id = source.id;
        source_mode.adapterId = ADAPTER;
        source_mode.sourceMode.width = source.width;
        source_mode.sourceMode.height = source.height;
        source_mode.sourceMode.pixelFormat = DISPLAYCONFIG_PIXELFORMAT_32BPP;
        source_mode.sourceMode.position = source.position;
        modes.push_back(source_mode);
        source_mode_index = static_cast<UINT32>(modes.size() - 1);
    }
    // The source holds the desktop as turned, while the signal has the monitor's own size: a
    // 1080x1920 desktop at ROTATE90 gets an active size of 1920x1080.
    const UINT32 own_width = turned(target.rotation) ? source.height : source.width;
    const UINT32 own_height = turned(target.rotation) ? source.width : source.height;
    DISPLAYCONFIG_MODE_INFO target_mode{};
    target_mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
    target_mode.id = target.id;
    target_mode.adapterId = ADAPTER;
    DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = target_mode.targetMode.targetVideoSignalInfo;
    signal.activeSize = {own_width, own_height};
    signal.totalSize = {own_width, own_height};
    signal.vSyncFreq = target.refresh;
    signal.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
    modes.push_back(target_mode);

    DISPLAYCONFIG_PATH_INFO path{};
    path.sourceInfo.adapterId = ADAPTER;
    path.sourceInfo.id = source.id;
    path.sourceInfo.modeInfoIdx = source_mode_index;
    path.sourceInfo.statusFlags = DISPLAYCONFIG_SOURCE_IN_USE;
    path.targetInfo.adapterId = ADAPTER;
    path.targetInfo.id = target.id;
    // The target mode was pushed last, so its index is the end of the list. Anything pushed
    // between the two steps would make the path name the wrong mode.
    path.targetInfo.modeInfoIdx = static_cast<UINT32>(modes.size() - 1);
    path.targetInfo.outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
    path.targetInfo.rotation = target.rotation;
    path.targetInfo.scaling = DISPLAYCONFIG_SCALING_IDENTITY;
    path.targetInfo.refreshRate = target.refresh;
    path.targetInfo.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
    path.targetInfo.targetAvailable = TRUE;
    path.targetInfo.statusFlags = DISPLAYCONFIG_TARGET_IN_USE;
    path.flags = DISPLAYCONFIG_PATH_ACTIVE;
    paths.push_back(path);
}

// Lists the active paths first, unchanged, and then every other pairing of a monitor with a source
// as an inactive record. Two monitors on, each on its own source, give 2 + 2 = 4 records.
// GetDisplayConfigBufferSizes and QueryDisplayConfig both use this list, so that the count and the
// copy agree.
std::vector<DISPLAYCONFIG_PATH_INFO> ScriptedDisplayApi::all_paths() const {
    std::vector<DISPLAYCONFIG_PATH_INFO> all = paths;
    for (const Target& target : targets_) {
        for (const Source& source : sources_) {
            const bool active = std::any_of(paths.begin(), paths.end(), [&](const DISPLAYCONFIG_PATH_INFO& path) {
                return path.targetInfo.id == target.id && path.sourceInfo.id == source.id;
            });
            // A pair that is already among the active paths must not be listed a second time.
            if (active) {
                continue;
            }
            // The flags stay zero, so the path is not marked active. A caller switches the monitor
            // on by setting DISPLAYCONFIG_PATH_ACTIVE in such a record and supplying it: its mode
            // indexes are already invalid, as supply_topology demands.
            DISPLAYCONFIG_PATH_INFO path{};
            path.sourceInfo.adapterId = ADAPTER;
            path.sourceInfo.id = source.id;
            path.sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
            path.targetInfo.adapterId = ADAPTER;
            path.targetInfo.id = target.id;
            path.targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
            path.targetInfo.outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
            path.targetInfo.targetAvailable = target.connected ? TRUE : FALSE;
            all.push_back(path);
        }
    }
    return all;
}

// Applies a bare topology: the paths say which source each monitor shows, and sizes come from what
// is stored. Monitors left out go off, those that stay keep their place, and newly lit ones line
// up to the right of them. The records are then built anew from that state. Any fault in the
// supplied paths refuses the whole topology.
LONG ScriptedDisplayApi::supply_topology(const std::vector<DISPLAYCONFIG_PATH_INFO>& supplied, bool no_modes) {
    // Checked whole before anything changes.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // source and target indexes, in order
    for (const DISPLAYCONFIG_PATH_INFO& path : supplied) {
        const Target* target = find_target(path.targetInfo.adapterId, path.targetInfo.id);
        const auto source = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) {
            return same_luid(path.sourceInfo.adapterId, ADAPTER) && s.id == path.sourceInfo.id;
        });
        // A source or a monitor may occur only once, so two monitors on one source are refused
        // here. When the lookups found nothing, the end position and the null pointer match no
        // earlier pair, and the next condition refuses the path.
        const bool taken = std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
            return pair.first == static_cast<std::size_t>(source - sources_.begin()) ||
                   &targets_[pair.second] == target;
        });
        // Mode indexes have to be invalid, since no modes come along that they could refer to.
        if (target == nullptr || !target->connected || source == sources_.end() || taken ||
            (path.flags & DISPLAYCONFIG_PATH_ACTIVE) == 0 ||
            path.sourceInfo.modeInfoIdx != DISPLAYCONFIG_PATH_MODE_IDX_INVALID ||
            path.targetInfo.modeInfoIdx != DISPLAYCONFIG_PATH_MODE_IDX_INVALID) {
            return ERROR_INVALID_PARAMETER;
        }
        pairs.emplace_back(static_cast<std::size_t>(source - sources_.begin()),
                           static_cast<std::size_t>(target - targets_.data()));
    }
    if (pairs.empty() || !no_modes) {
        return ERROR_INVALID_PARAMETER;  // a desktop with no monitor on, or modes that are Windows' to choose
    }
    // Comes after the checks, so a faulty topology still fails; a good one reports success and
    // changes nothing.
    if (supplied_topology_ignored) {
        return ERROR_SUCCESS;
    }
    // The right edge of the desktops that stay on, where the next newly lit one goes. If one of
    // 1920 stays at the origin and monitors of 1280 and 1600 come on, they go to 1920 and 3200.
    LONG right = 0;
    for (std::size_t t = 0; t < targets_.size(); ++t) {
        // This pass runs through all monitors before any source is resized. The next loop may give
        // the source of a leaving monitor to another one, and the old size would then be lost.
        Target& target = targets_[t];
        const bool stays = std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.second == t; });
        if (target.on && !stays) {
            target.off_width = sources_[target.source].width;  // what it runs at when it comes back
            target.off_height = sources_[target.source].height;
        }
        if (target.on && stays) {
            const Source& source = sources_[target.source];
            right = std::max<LONG>(right, source.position.x + static_cast<LONG>(source.width));
        }
    }
    for (const auto& [source_index, target_index] : pairs) {
        Target& target = targets_[target_index];
        Source& source = sources_[source_index];
        // A monitor that was on and keeps its source is left alone; the others get their stored
        // size and the next free place.
        if (!target.on || target.source != source_index) {
            source.width = target.off_width;
            source.height = target.off_height;
            source.position = POINTL{right, 0};
            right += static_cast<LONG>(source.width);
        }
    }
    // Cleared for all and set again for the pairs alone, so that the monitors left out end up off.
    for (Target& target : targets_) {
        target.on = false;
    }
    // Both lists are emptied together because the paths refer to the modes by index.
    paths.clear();
    modes.clear();
    for (const auto& [source_index, target_index] : pairs) {
        targets_[target_index].on = true;
        targets_[target_index].source = source_index;
        append_active_records(source_index, target_index);
    }
    // The scale methods reach their source through owners_, so the entries have to follow a
    // monitor to its new source.
    for (PathOwner& owner : owners_) {
        owner.source = targets_[owner.target].source;
    }
    // The first path's monitor is the main one when the main one went off.
    const bool main_on = std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
        return sources_[pair.first].position.x == 0 && sources_[pair.first].position.y == 0;
    });
    // All lit desktops shift by the same amount, so their places relative to each other stay. If
    // the main one goes off while others stay at 1920 and 3840, and the first path names the one
    // at 1920, they end up at 0 and 1920.
    if (!main_on) {
        // A copy, because the first move below changes the very position it is read from.
        const POINTL origin = sources_[pairs.front().first].position;
        for (const auto& pair : pairs) {
            Source& source = sources_[pair.first];
            move_source(source, POINTL{source.position.x - origin.x, source.position.y - origin.y});
        }
    }
    settle_desktops();
    return ERROR_SUCCESS;
}

// The common end of add_monitor and add_clone: appends the target, its mode, the path and the
// owner entry together. source_mode_index must be that of the given source's mode, which is not
// checked here.
std::size_t ScriptedDisplayApi::add_path(std::size_t source, std::u16string_view monitor_device_path,
                                         UINT32 source_mode_index) {
    // The reference holds through the method because sources_ does not grow in it.
    const Source& shown = sources_.at(source);
    targets_.push_back(Target{FIRST_TARGET_ID + static_cast<UINT32>(targets_.size()),
                              fixed_units<128>(monitor_device_path, "the monitor device path"), source});

    DISPLAYCONFIG_MODE_INFO target_mode{};
    target_mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
    target_mode.id = targets_.back().id;
    target_mode.adapterId = ADAPTER;
    DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = target_mode.targetMode.targetVideoSignalInfo;
    signal.activeSize = {shown.width, shown.height};
    signal.totalSize = {shown.width, shown.height};
    signal.vSyncFreq = {60, 1};
    // Line and pixel rate follow from a signal without blanking, as the total size equals the
    // active one: 1920x1080 gives 60 * 1080 = 64800 lines and 124416000 pixels a second. The ull
    // suffix makes the pixel product 64 bits wide.
    signal.hSyncFreq = {60 * shown.height, 1};
    signal.pixelRate = 60ull * shown.width * shown.height;
    signal.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
    modes.push_back(target_mode);

    DISPLAYCONFIG_PATH_INFO path{};
    path.sourceInfo.adapterId = ADAPTER;
    path.sourceInfo.id = shown.id;
    path.sourceInfo.modeInfoIdx = source_mode_index;
    path.sourceInfo.statusFlags = DISPLAYCONFIG_SOURCE_IN_USE;
    path.targetInfo.adapterId = ADAPTER;
    path.targetInfo.id = targets_.back().id;
    path.targetInfo.modeInfoIdx = static_cast<UINT32>(modes.size() - 1);
    path.targetInfo.outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
    path.targetInfo.rotation = DISPLAYCONFIG_ROTATION_IDENTITY;
    path.targetInfo.scaling = DISPLAYCONFIG_SCALING_IDENTITY;
    path.targetInfo.refreshRate = {60, 1};
    path.targetInfo.scanLineOrdering = DISPLAYCONFIG_SCANLINE_ORDERING_PROGRESSIVE;
    path.targetInfo.targetAvailable = TRUE;
    path.targetInfo.statusFlags = DISPLAYCONFIG_TARGET_IN_USE;
    path.flags = DISPLAYCONFIG_PATH_ACTIVE;
    paths.push_back(path);
    owners_.push_back(PathOwner{source, targets_.size() - 1});
    return paths.size() - 1;
}

// Gives a monitor its list and at once puts it on a listed mode, or it would go on running at one
// that it does not offer. An empty list is refused because choose_mode takes it for a monitor that
// accepts anything.
void ScriptedDisplayApi::set_supported_modes(std::size_t path_index, std::vector<MonitorMode> supported) {
    if (supported.empty()) {
        throw std::invalid_argument("a monitor lists at least one mode");
    }
    const std::size_t index = owners_.at(path_index).target;
    Target& target = targets_.at(index);
    const Source& source = sources_.at(target.source);
    target.supported = std::move(supported);
    // No rate is asked for, so the present one is kept where it is listed. A 1920x1080 monitor at
    // 60 Hz that now lists this size at 50 and 144 goes to 144; one whose size is not listed takes
    // the first entry.
    const MonitorMode mode =
        choose_mode(target.supported, source.width, source.height, target.rotation, std::nullopt, target.refresh, false)
            .value_or(target.supported.front());
    // Modes are listed unturned, while Running holds the size of the desktop, so a quarter turn
    // swaps the two back.
    const bool swap = turned(target.rotation);
    run_at(index,
           Running{swap ? mode.height : mode.width, swap ? mode.width : mode.height, mode.refresh, target.rotation});
}

// A position staged with CDS_NORESET does not show here until it is committed.
POINTL ScriptedDisplayApi::current_position(std::size_t path_index) const {
    return sources_.at(targets_.at(owners_.at(path_index).target).source).position;
}

// Writes the position both to the source and to its source modes, so that current_position and a
// query agree. Other desktops are not looked at: outside settle_desktops, the callers settle once
// all their moves are done.
void ScriptedDisplayApi::move_source(Source& source, POINTL position) {
    source.position = position;
    for (DISPLAYCONFIG_MODE_INFO& mode : modes) {
        if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && same_luid(mode.adapterId, ADAPTER) &&
            mode.id == source.id) {
            mode.sourceMode.position = position;
        }
    }
}

namespace {

// How far two spans share an axis: more than 0 a stretch in common, 0 a point, less a gap.
std::int64_t common_extent(LONG a, UINT32 a_length, LONG b, UINT32 b_length) {
    // The sums are made in 64 bits, since a position plus a width can leave the range of LONG.
    // Against a span of 1920 from 0, a span of 1280 from 1900 gives 20, from 1920 gives 0 and from
    // 2000 gives -80.
    return std::min(std::int64_t{a} + a_length, std::int64_t{b} + b_length) -
           std::max(std::int64_t{a}, std::int64_t{b});
}

}  // namespace

// Leaves the active desktops without overlaps or gaps. It starts from the main one, keeps every
// desktop that touches a kept one without overlapping any, and moves the rest to the right end one
// by one. It reads the paths to see which sources are active, so it has to run after the paths,
// sizes and positions are final.
void ScriptedDisplayApi::settle_desktops() {
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        // A source that no path shows keeps its stored position and takes up no room.
        if (std::any_of(paths.begin(), paths.end(), [&](const DISPLAYCONFIG_PATH_INFO& path) {
                return same_luid(path.sourceInfo.adapterId, ADAPTER) && path.sourceInfo.id == sources_[i].id;
            })) {
            active.push_back(i);
        }
    }
    if (active.empty()) {
        return;
    }
    const auto overlap = [&](std::size_t a, std::size_t b) {
        const Source& s = sources_[a];
        const Source& t = sources_[b];
        // A shared edge gives 0 on one axis and is therefore no overlap; both axes need a stretch
        // in common.
        return common_extent(s.position.x, s.width, t.position.x, t.width) > 0 &&
               common_extent(s.position.y, s.height, t.position.y, t.height) > 0;
    };
    const auto touch = [&](std::size_t a, std::size_t b) {
        const Source& s = sources_[a];
        const Source& t = sources_[b];
        // 0 is enough on both axes, so a common corner counts as touching: next to 1920x1080 at
        // the origin, a desktop at (1920, 1080) stays where it is.
        return common_extent(s.position.x, s.width, t.position.x, t.width) >= 0 &&
               common_extent(s.position.y, s.height, t.position.y, t.height) >= 0;
    };
    const auto main = std::find_if(active.begin(), active.end(), [&](std::size_t i) {
        return sources_[i].position.x == 0 && sources_[i].position.y == 0;
    });
    // With no desktop at the origin the first active one serves as the anchor. The anchor itself
    // is not moved.
    std::vector<std::size_t> kept = {main != active.end() ? *main : active.front()};
    const auto is_kept = [&](std::size_t i) { return std::find(kept.begin(), kept.end(), i) != kept.end(); };
    // Repeats until a round adds nothing, because a desktop may hang on one that comes later in
    // the list. With widths of 1920 and positions 0, 3840 and 1920 in that order, the first round
    // keeps the third and only the second round keeps the one at 3840.
    for (bool grew = true; grew;) {
        grew = false;
        for (const std::size_t i : active) {
            if (!is_kept(i) && std::none_of(kept.begin(), kept.end(), [&](std::size_t k) { return overlap(i, k); }) &&
                std::any_of(kept.begin(), kept.end(), [&](std::size_t k) { return touch(i, k); })) {
                kept.push_back(i);
                grew = true;
            }
        }
    }
    for (const std::size_t i : active) {
        if (is_kept(i)) {
            continue;
        }
        const auto right = [&](std::size_t k) { return std::int64_t{sources_[k].position.x} + sources_[k].width; };
        // Looked up anew for each loose desktop, so that several of them line up: with the right
        // edge at 1920, two of width 1280 go to 1920 and 3200. Each takes the top of the rightmost
        // one and so shares an edge with it.
        const std::size_t rightmost = *std::max_element(
            kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return right(a) < right(b); });
        move_source(sources_[i], POINTL{static_cast<LONG>(right(rightmost)), sources_[rightmost].position.y});
        kept.push_back(i);
    }
}

// Brings the positions of newly supplied source modes into sources_, so it has to run after modes
// has been replaced. Sizes are left to run_at, which is given the mode that was chosen. A source
// without a mode keeps its old position.
void ScriptedDisplayApi::take_source_positions() {
    for (const DISPLAYCONFIG_MODE_INFO& mode : modes) {
        for (Source& source : sources_) {
            if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && same_luid(mode.adapterId, ADAPTER) &&
                mode.id == source.id) {
                source.position = mode.sourceMode.position;
            }
        }
    }
}

// The exact fraction, such as 60000/1001, where EnumDisplaySettingsExW reports whole hertz.
DISPLAYCONFIG_RATIONAL ScriptedDisplayApi::current_refresh(std::size_t path_index) const {
    return targets_.at(owners_.at(path_index).target).refresh;
}

DISPLAYCONFIG_ROTATION ScriptedDisplayApi::current_rotation(std::size_t path_index) const {
    return targets_.at(owners_.at(path_index).target).rotation;
}

// Ids count only within their adapter, so a known id on another adapter finds nothing. The pointer
// goes into sources_ and does not survive the adding of a source.
ScriptedDisplayApi::Source* ScriptedDisplayApi::find_source(const LUID& adapter, UINT32 id) {
    const auto found = std::find_if(sources_.begin(), sources_.end(), [&](const Source& source) {
        return same_luid(adapter, ADAPTER) && source.id == id;
    });
    return found != sources_.end() ? &*found : nullptr;
}

// Null for an unknown monitor. Callers also subtract targets_.data() from the pointer to get the
// index that run_at takes.
ScriptedDisplayApi::Target* ScriptedDisplayApi::find_target(const LUID& adapter, UINT32 id) {
    const auto found = std::find_if(targets_.begin(), targets_.end(), [&](const Target& target) {
        return same_luid(adapter, ADAPTER) && target.id == id;
    });
    return found != targets_.end() ? &*found : nullptr;
}

// Puts one monitor at a size, rate and rotation and carries them into the source mode, the path
// and the target mode. The size in Running is that of the desktop, after turning. It lands on the
// source, so all monitors that show this source share it, while rate and rotation belong to the
// one target. Positions are not touched.
void ScriptedDisplayApi::run_at(std::size_t index, const Running& running) {
    Target& target = targets_.at(index);
    Source& source = sources_.at(target.source);
    target.refresh = running.refresh;
    target.rotation = running.rotation;
    source.width = running.width;
    source.height = running.height;
    // The target mode needs the monitor's own size: 1080x1920 at ROTATE90 becomes an active size
    // of 1920x1080.
    const UINT32 own_width = turned(running.rotation) ? running.height : running.width;
    const UINT32 own_height = turned(running.rotation) ? running.width : running.height;
    for (DISPLAYCONFIG_MODE_INFO& mode : modes) {
        if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && same_luid(mode.adapterId, ADAPTER) &&
            mode.id == source.id) {
            mode.sourceMode.width = source.width;
            mode.sourceMode.height = source.height;
        }
    }
    for (DISPLAYCONFIG_PATH_INFO& path : paths) {
        if (!same_luid(path.targetInfo.adapterId, ADAPTER) || path.targetInfo.id != target.id) {
            continue;
        }
        path.targetInfo.rotation = running.rotation;
        path.targetInfo.refreshRate = running.refresh;
        // Windows reports an active path with the target mode it chose.
        for (UINT32 m = 0; m < modes.size(); ++m) {
            DISPLAYCONFIG_MODE_INFO& mode = modes[m];
            // When modes has no target mode for this monitor, none is added and the path keeps the
            // index it came with.
            if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_TARGET && same_luid(mode.adapterId, ADAPTER) &&
                mode.id == target.id) {
                path.targetInfo.modeInfoIdx = m;
                DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = mode.targetMode.targetVideoSignalInfo;
                signal.activeSize = {own_width, own_height};
                signal.totalSize = {own_width, own_height};
                signal.vSyncFreq = running.refresh;
                break;
            }
        }
    }
}

// Notes the size that the scale was set for. Without this, the next read could take the present
// size for a change and let scale_at_size replace the scale just set.
void ScriptedDisplayApi::set_scale(std::size_t path_index, Scale scale) {
    Source& source = sources_.at(owners_.at(path_index).source);
    source.scale = scale;
    source.scale_size = {source.width, source.height};
}

// Not const, because reading the scale may first bring it up to date.
ScriptedDisplayApi::Scale ScriptedDisplayApi::scale(std::size_t path_index) {
    return current_scale(sources_.at(owners_.at(path_index).source));
}

// Brings the scale up to date only when it is looked at: if the size differs from the one noted,
// scale_at_size is asked for the new steps. Reads and changes have to go through here, or they
// would work on the steps of the old size. After a change to 3840x2160 the first read asks once
// and further reads do not. The reference lets set_scaling change the scale in place.
ScriptedDisplayApi::Scale& ScriptedDisplayApi::current_scale(Source& source) {
    const std::pair<UINT32, UINT32> size{source.width, source.height};
    if (size != source.scale_size) {
        if (scale_at_size) {
            source.scale = scale_at_size(source.width, source.height, source.scale);
        }
        // Noted even without a callable, so that one set later is not asked about a change already
        // past.
        source.scale_size = size;
    }
    return source.scale;
}

// HDR is kept for each monitor, so two monitors on one source can differ in it, while they share
// one scale.
void ScriptedDisplayApi::set_hdr(std::size_t path_index, Hdr hdr) {
    targets_.at(owners_.at(path_index).target).hdr = hdr;
}

ScriptedDisplayApi::Hdr ScriptedDisplayApi::hdr(std::size_t path_index) const {
    return targets_.at(owners_.at(path_index).target).hdr;
}

// Scripts a fixed result for one request type, which the handlers return before they touch the
// packet or the state. A scaling answer is stored on the source and so holds for every monitor
// that shows it. ERROR_SUCCESS is refused because as an answer it means a request that is ignored.
void ScriptedDisplayApi::fail_request(std::size_t path_index, DISPLAYCONFIG_DEVICE_INFO_TYPE type, LONG result) {
    if (settings_packet_size(type) == 0 || result == ERROR_SUCCESS) {
        throw std::invalid_argument("a failure is a non-zero result for a scaling or HDR request");
    }
    const PathOwner owner = owners_.at(path_index);
    auto& answers = is_scaling_request(type) ? sources_.at(owner.source).answers : targets_.at(owner.target).answers;
    // Replaces an earlier answer for the same type, one from ignore_request included.
    answers[static_cast<UINT32>(type)] = result;
}

// Stores success as the scripted answer, which makes set_scaling and set_hdr_state return before
// they change anything. The caller is told that the request worked, and the next get still reports
// the old value.
void ScriptedDisplayApi::ignore_request(std::size_t path_index, DISPLAYCONFIG_DEVICE_INFO_TYPE type) {
    if (!is_set_request(type)) {
        throw std::invalid_argument("only a set request can succeed without a change");
    }
    const PathOwner owner = owners_.at(path_index);
    auto& answers = is_scaling_request(type) ? sources_.at(owner.source).answers : targets_.at(owner.target).answers;
    answers[static_cast<UINT32>(type)] = ERROR_SUCCESS;
}

// Passing ERROR_SUCCESS lets the name be read again, as only other results are returned in its
// place.
void ScriptedDisplayApi::fail_target_name(std::size_t path_index, LONG result) {
    targets_.at(owners_.at(path_index).target).name_result = result;
}

// The result is kept on the source, so the name also fails for the other monitors that show it.
void ScriptedDisplayApi::fail_source_name(std::size_t path_index, LONG result) {
    sources_.at(targets_.at(owners_.at(path_index).target).source).name_result = result;
}

// From here on EnumDisplaySettingsExW returns FALSE for this source. An unknown name throws, so
// that a misspelt one in a test does not go unnoticed.
void ScriptedDisplayApi::fail_current_mode(std::u16string_view gdi_name) {
    Source* source = find_source(gdi_name);
    if (source == nullptr) {
        throw std::invalid_argument("no source has this GDI name");
    }
    source->mode_fails = true;
}

// Gives 0 for a name that no source has, instead of throwing.
UINT32 ScriptedDisplayApi::current_width(std::u16string_view gdi_name) const {
    const Source* source = find_source(gdi_name);
    return source != nullptr ? source->width : 0;
}

UINT32 ScriptedDisplayApi::current_height(std::u16string_view gdi_name) const {
    const Source* source = find_source(gdi_name);
    return source != nullptr ? source->height : 0;
}

// In the order of the calls, refused ones included, so that a test can compare a whole sequence.
std::vector<std::string> ScriptedDisplayApi::function_names() const {
    std::vector<std::string> names;
    for (const DisplayCall& call : calls_) {
        names.emplace_back(function_name(call.function));
    }
    return names;
}

// Returns copies, which stay valid while later calls make calls_ grow.
std::vector<DisplayCall> ScriptedDisplayApi::calls_to(DisplayFunction function) const {
    std::vector<DisplayCall> matching;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
                 [&](const DisplayCall& call) { return call.function == function; });
    return matching;
}

// Compares the names as text up to the zero padding, with upper and lower case told apart. If two
// sources had the same name, the first would be found.
ScriptedDisplayApi::Source* ScriptedDisplayApi::find_source(std::u16string_view gdi_name) {
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [&](const Source& source) { return units_view(source.gdi_name) == gdi_name; });
    return found != sources_.end() ? &*found : nullptr;
}

// The cast only selects the other overload, which changes nothing, and the result is const again.
const ScriptedDisplayApi::Source* ScriptedDisplayApi::find_source(std::u16string_view gdi_name) const {
    return const_cast<ScriptedDisplayApi*>(this)->find_source(gdi_name);
}

// Runs the test's hook before the call looks at its arguments or the state, so a change that the
// hook makes already counts for this very call.
void ScriptedDisplayApi::announce(DisplayFunction function) {
    if (on_call) {
        on_call(function);
    }
}

// Takes the time when the outcome of the call is settled, so that a test can place calls among
// events it times with the same counter. The result is read from the stored copy because `call`
// has been moved from.
LONG ScriptedDisplayApi::record(DisplayCall call) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    call.counter = now.QuadPart;
    calls_.push_back(std::move(call));
    return calls_.back().result;
}

LONG ScriptedDisplayApi::GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) {
    announce(DisplayFunction::GetDisplayConfigBufferSizes);
    DisplayCall call{.function = DisplayFunction::GetDisplayConfigBufferSizes};
    call.flags = flags;
    // Null pointers are refused even when a result has been scripted; QueryDisplayConfig looks at
    // its scripted result first.
    if (path_count == nullptr || mode_count == nullptr) {
        call.result = ERROR_INVALID_PARAMETER;
    } else if (buffer_sizes_result != ERROR_SUCCESS) {
        call.result = buffer_sizes_result;
    } else {
        // Counts the same list that the query will copy. The reported counts can claim something
        // else, as if the desktop changed between the two calls: with 2 paths and a reported count
        // of 1, a query sized by it gets ERROR_INSUFFICIENT_BUFFER. The mode count does not depend
        // on the flags, since inactive paths bring no modes.
        const std::size_t listed = (flags & QDC_ALL_PATHS) != 0 ? all_paths().size() : paths.size();
        *path_count = reported_path_count.value_or(static_cast<UINT32>(listed));
        *mode_count = reported_mode_count.value_or(static_cast<UINT32>(modes.size()));
    }
    return record(std::move(call));
}

LONG ScriptedDisplayApi::QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* path_array,
                                            UINT32* mode_count, DISPLAYCONFIG_MODE_INFO* mode_array,
                                            DISPLAYCONFIG_TOPOLOGY_ID* topology) {
    announce(DisplayFunction::QueryDisplayConfig);
    DisplayCall call{.function = DisplayFunction::QueryDisplayConfig};
    call.flags = flags;
    // The capacities are recorded now, as a successful query overwrites them with the counts
    // copied.
    call.path_count = path_count != nullptr ? *path_count : 0;
    call.mode_count = mode_count != nullptr ? *mode_count : 0;
    call.path_array_null = path_array == nullptr;
    call.mode_array_null = mode_array == nullptr;
    call.topology_requested = topology != nullptr;
    // Windows refuses a topology pointer unless the database is asked.
    const bool wrong_topology = topology != nullptr && (flags & QDC_DATABASE_CURRENT) == 0;
    if (query_result != ERROR_SUCCESS) {
        call.result = query_result;
    } else if (path_count == nullptr || mode_count == nullptr || path_array == nullptr || mode_array == nullptr ||
               wrong_topology) {
        call.result = ERROR_INVALID_PARAMETER;
    } else {
        const std::vector<DISPLAYCONFIG_PATH_INFO> listed = (flags & QDC_ALL_PATHS) != 0 ? all_paths() : paths;
        // Both capacities are checked before either array is written, so a refused query leaves
        // the caller's buffers and counts as they were.
        if (listed.size() > *path_count || modes.size() > *mode_count) {
            call.result = ERROR_INSUFFICIENT_BUFFER;
        } else {
            std::copy(listed.begin(), listed.end(), path_array);
            std::copy(modes.begin(), modes.end(), mode_array);
            *path_count = static_cast<UINT32>(listed.size());
            *mode_count = static_cast<UINT32>(modes.size());
        }
    }
    return record(std::move(call));
}

LONG ScriptedDisplayApi::DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    announce(DisplayFunction::DisplayConfigGetDeviceInfo);
    DisplayCall call{.function = DisplayFunction::DisplayConfigGetDeviceInfo};
    if (request == nullptr) {
        call.result = ERROR_INVALID_PARAMETER;
        return record(std::move(call));
    }
    // Copied first, as an answer is written into the same packet.
    call.header = *request;
    const bool our_adapter = same_luid(request->adapterId, ADAPTER);
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME) {
        const auto source = std::find_if(sources_.begin(), sources_.end(),
                                         [&](const Source& s) { return our_adapter && s.id == request->id; });
        // The size has to be right before the cast below, which writes behind the header.
        if (request->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) || source == sources_.end()) {
            call.result = ERROR_INVALID_PARAMETER;
        } else if (source->name_result != ERROR_SUCCESS) {
            call.result = source->name_result;
        } else {
            auto* name = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
            // Copies the array with its zero padding, which ends the name and clears whatever the
            // buffer held before.
            std::copy(source->gdi_name.begin(), source->gdi_name.end(), name->viewGdiDeviceName);
        }
    } else if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME) {
        const auto target = std::find_if(targets_.begin(), targets_.end(),
                                         [&](const Target& t) { return our_adapter && t.id == request->id; });
        if (request->size != sizeof(DISPLAYCONFIG_TARGET_DEVICE_NAME) || target == targets_.end()) {
            call.result = ERROR_INVALID_PARAMETER;
        } else if (target->name_result != ERROR_SUCCESS) {
            call.result = target->name_result;
        } else {
            auto* name = reinterpret_cast<DISPLAYCONFIG_TARGET_DEVICE_NAME*>(request);
            name->outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
            // The technology and the path are all that is answered; the other fields stay as the
            // caller left them.
            std::copy(target->device_path.begin(), target->device_path.end(), name->monitorDevicePath);
        }
    } else if (request->type == GetDpiScale::TYPE) {
        // Taken before the answer is filled in, so that the record shows the packet as it was
        // sent.
        call.packet = packet_bytes(*request);
        call.result = get_scaling(*request);
    } else if (request->type == GetAdvancedColorInfo::TYPE || request->type == GetAdvancedColorInfo2::TYPE) {
        call.packet = packet_bytes(*request);
        call.result = get_color_info(*request);
    } else {
        call.result = ERROR_NOT_SUPPORTED;
    }
    return record(std::move(call));
}

LONG ScriptedDisplayApi::get_scaling(DISPLAYCONFIG_DEVICE_INFO_HEADER& request) {
    Source* source = find_source(request.adapterId, request.id);
    if (request.size != sizeof(GetDpiScale) || source == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (const std::optional<LONG> answer = chosen_answer(source->answers, request.type)) {
        return *answer;
    }
    // Read through current_scale, so that a size changed since the last request is taken into
    // account.
    const Scale& scale = current_scale(*source);
    auto* packet = reinterpret_cast<GetDpiScale*>(&request);
    packet->minimum = scale.minimum;
    packet->current = scale.current;
    packet->maximum = scale.maximum;
    return ERROR_SUCCESS;
}

LONG ScriptedDisplayApi::get_color_info(DISPLAYCONFIG_DEVICE_INFO_HEADER& request) {
    Target* target = find_target(request.adapterId, request.id);
    const bool newer = request.type == GetAdvancedColorInfo2::TYPE;
    // A system without the newer requests does not know the type at all, so this comes before the
    // size check and the caller can fall back on the older request. An unknown monitor has no such
    // flag to read and goes on to the next check.
    if (target != nullptr && newer && !target->hdr.newer_requests) {
        return ERROR_NOT_SUPPORTED;
    }
    if (request.size != settings_packet_size(request.type) || target == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (const std::optional<LONG> answer = chosen_answer(target->answers, request.type)) {
        return *answer;
    }
    const Hdr& hdr = target->hdr;
    const UINT32 bits_per_channel = hdr.on ? 10 : 8;
    if (newer) {
        auto* packet = reinterpret_cast<GetAdvancedColorInfo2*>(&request);
        // Cleared first, so that the bits not set below read as 0 whatever the caller's packet
        // held.
        packet->bits = {};
        packet->bits.advancedColorSupported = hdr.supported;
        // Active and enabled by the user both come from the one switch, so they agree in the
        // answer.
        packet->bits.advancedColorActive = hdr.on;
        packet->bits.highDynamicRangeSupported = hdr.supported;
        packet->bits.highDynamicRangeUserEnabled = hdr.on;
        packet->bits.wideColorSupported = hdr.supported;
        packet->colorEncoding = DISPLAYCONFIG_COLOR_ENCODING_RGB;
        packet->bitsPerColorChannel = bits_per_channel;
        packet->activeColorMode = hdr.on ? 2 : 0;
    } else {
        auto* packet = reinterpret_cast<GetAdvancedColorInfo*>(&request);
        packet->bits = {};
        packet->bits.advancedColorSupported = hdr.supported;
        packet->bits.advancedColorEnabled = hdr.on;
        packet->colorEncoding = DISPLAYCONFIG_COLOR_ENCODING_RGB;
        packet->bitsPerColorChannel = bits_per_channel;
    }
    return ERROR_SUCCESS;
}

LONG ScriptedDisplayApi::DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    announce(DisplayFunction::DisplayConfigSetDeviceInfo);
    DisplayCall call{.function = DisplayFunction::DisplayConfigSetDeviceInfo};
    if (request == nullptr) {
        call.result = ERROR_INVALID_PARAMETER;
        return record(std::move(call));
    }
    call.header = *request;
    // Recorded before the outcome is decided, so a refused request also leaves its packet for the
    // test to see.
    call.packet = packet_bytes(*request);
    // Plays a Windows that lacks the function. It goes before the answers scripted for single
    // requests.
    if (lacks_set_device_info) {
        call.result = ERROR_PROC_NOT_FOUND;
    } else if (request->type == SetDpiScale::TYPE) {
        call.result = set_scaling(*request);
    } else if (request->type == SetAdvancedColorState::TYPE || request->type == SetHdrState::TYPE) {
        call.result = set_hdr_state(*request);
    } else {
        call.result = ERROR_NOT_SUPPORTED;
    }
    return record(std::move(call));
}

LONG ScriptedDisplayApi::set_scaling(const DISPLAYCONFIG_DEVICE_INFO_HEADER& request) {
    Source* source = find_source(request.adapterId, request.id);
    if (request.size != sizeof(SetDpiScale) || source == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (const std::optional<LONG> answer = chosen_answer(source->answers, request.type)) {
        return *answer;
    }
    // The step is absolute and not added to the current one. With a range of -1 to 3, step 2 makes
    // the current step 2, and step 4 is refused with the scale unchanged.
    const INT32 step = reinterpret_cast<const SetDpiScale&>(request).step;
    // A reference into the source, so the assignment below changes the stored scale. Going through
    // current_scale also makes the range that of the present size.
    Scale& scale = current_scale(*source);
    if (step < scale.minimum || step > scale.maximum) {
        return ERROR_INVALID_PARAMETER;
    }
    scale.current = step;
    return ERROR_SUCCESS;
}

LONG ScriptedDisplayApi::set_hdr_state(const DISPLAYCONFIG_DEVICE_INFO_HEADER& request) {
    Target* target = find_target(request.adapterId, request.id);
    const bool newer = request.type == SetHdrState::TYPE;
    if (target != nullptr && newer && !target->hdr.newer_requests) {
        return ERROR_NOT_SUPPORTED;
    }
    if (request.size != settings_packet_size(request.type) || target == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (const std::optional<LONG> answer = chosen_answer(target->answers, request.type)) {
        return *answer;
    }
    // Comes after the scripted answers, so a test can let even a monitor without HDR report
    // success.
    if (!target->hdr.supported) {
        return ERROR_NOT_SUPPORTED;
    }
    const bool on = newer ? reinterpret_cast<const SetHdrState&>(request).bits.enableHdr != 0
                          : reinterpret_cast<const SetAdvancedColorState&>(request).bits.enableAdvancedColor != 0;
    // The comparison needs the old state, so it has to stand before the assignment.
    const bool switched = on != target->hdr.on;
    target->hdr.on = on;
    // Only a real switch changes the rate; repeating the present state does not. The same rate
    // applies to switching on and off.
    if (switched && target->hdr.rate_after_switch) {
        const Source& source = sources_.at(target->source);
        // The source's size is already that of the turned desktop, so it goes into Running without
        // a swap.
        run_at(static_cast<std::size_t>(target - targets_.data()),
               Running{source.width, source.height, *target->hdr.rate_after_switch, target->rotation});
    }
    return ERROR_SUCCESS;
}

// Copies the supplied arrays into the record and works on the copies from then on. A supplied
// topology goes to supply_topology; a supplied configuration with both arrays is checked monitor
// by monitor and then replaces the records. With other flags, such as a validation without
// SDC_APPLY, the call is only recorded and changes nothing.
LONG ScriptedDisplayApi::SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* path_array, UINT32 mode_count,
                                          DISPLAYCONFIG_MODE_INFO* mode_array, UINT32 flags) {
    announce(DisplayFunction::SetDisplayConfig);
    DisplayCall call{.function = DisplayFunction::SetDisplayConfig};
    call.flags = flags;
    call.path_count = path_count;
    call.mode_count = mode_count;
    call.path_array_null = path_array == nullptr;
    call.mode_array_null = mode_array == nullptr;
    if (path_array != nullptr) {
        call.paths.assign(path_array, path_array + path_count);
    }
    if (mode_array != nullptr) {
        call.modes.assign(mode_array, mode_array + mode_count);
    }
    // The callable sees the flags and the copied records. Any result but success ends the call
    // without a change.
    call.result = set_display_config_result ? set_display_config_result(call) : ERROR_SUCCESS;

    constexpr UINT32 TOPOLOGY_APPLY = SDC_APPLY | SDC_TOPOLOGY_SUPPLIED;
    // Compared with the whole mask, because a plain test for non-zero would also accept one of the
    // two flags alone.
    if (call.result == ERROR_SUCCESS && (flags & TOPOLOGY_APPLY) == TOPOLOGY_APPLY) {
        call.result = supply_topology(call.paths, mode_array == nullptr && mode_count == 0);
        return record(std::move(call));
    }

    constexpr UINT32 SUPPLIED_APPLY = SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG;
    if (call.result != ERROR_SUCCESS || (flags & SUPPLIED_APPLY) != SUPPLIED_APPLY || path_array == nullptr ||
        mode_array == nullptr) {
        return record(std::move(call));
    }
    // What each monitor of a supplied path is to run at, decided on the supplied records before
    // anything changes, so that a refused configuration changes nothing.
    std::vector<std::pair<std::size_t, Running>> decided;
    for (const DISPLAYCONFIG_PATH_INFO& path : call.paths) {
        Target* target = find_target(path.targetInfo.adapterId, path.targetInfo.id);
        if (target == nullptr) {
            // Nothing is decided for a monitor that is not known here, but its path still becomes
            // part of the stored records.
            continue;
        }
        const Source& source = sources_.at(target->source);
        // The present size stands in when the path names no source mode.
        UINT32 width = source.width;
        UINT32 height = source.height;
        const UINT32 source_index = path.sourceInfo.modeInfoIdx;
        // The bounds check also catches DISPLAYCONFIG_PATH_MODE_IDX_INVALID, which is larger than
        // any real index. The type check keeps a path from reading a target mode as a source mode.
        if (source_index < call.modes.size() &&
            call.modes[source_index].infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
            width = call.modes[source_index].sourceMode.width;
            height = call.modes[source_index].sourceMode.height;
        }
        // The target mode's rate when the path names one, the path's own otherwise.
        DISPLAYCONFIG_RATIONAL rate = path.targetInfo.refreshRate;
        const UINT32 target_index = path.targetInfo.modeInfoIdx;
        if (target_index < call.modes.size() &&
            call.modes[target_index].infoType == DISPLAYCONFIG_MODE_INFO_TYPE_TARGET) {
            rate = call.modes[target_index].targetMode.targetVideoSignalInfo.vSyncFreq;
        }
        const DISPLAYCONFIG_ROTATION rotation =
            valid_rotation(path.targetInfo.rotation) ? path.targetInfo.rotation : DISPLAYCONFIG_ROTATION_IDENTITY;
        // SDC_ALLOW_CHANGES lets the nearest listed mode stand in: 1900x1000 on a monitor that
        // lists only 1920x1080 then runs at 1920x1080. Without the flag the same request ends in
        // ERROR_BAD_CONFIGURATION.
        const std::optional<MonitorMode> mode = choose_mode(target->supported, width, height, rotation, rate,
                                                            target->refresh, (flags & SDC_ALLOW_CHANGES) != 0);
        if (!mode) {
            call.result = ERROR_BAD_CONFIGURATION;
            return record(std::move(call));
        }
        const bool swap = turned(rotation);
        decided.emplace_back(
            static_cast<std::size_t>(target - targets_.data()),
            Running{swap ? mode->height : mode->width, swap ? mode->width : mode->height, mode->refresh, rotation});
    }
    // The records are replaced before run_at is called, because it writes the chosen sizes and
    // rates into them. In the other order the supplied values would overwrite what was chosen.
    paths = call.paths;
    modes = call.modes;
    take_source_positions();
    for (const auto& [target, running] : decided) {
        run_at(target, running);
    }
    // Lets a test play a Windows that applies something other than what was asked. The callable
    // edits the records directly, so sources_ and targets_ have to be read back from them, or the
    // two sides would disagree.
    if (adjust_applied_config) {
        adjust_applied_config(paths, modes);
        // What the adjusted records say is what runs.
        for (const DISPLAYCONFIG_MODE_INFO& mode : modes) {
            for (Source& source : sources_) {
                if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && same_luid(mode.adapterId, ADAPTER) &&
                    mode.id == source.id) {
                    source.width = mode.sourceMode.width;
                    source.height = mode.sourceMode.height;
                    source.position = mode.sourceMode.position;
                }
            }
        }
        for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
            if (Target* target = find_target(path.targetInfo.adapterId, path.targetInfo.id)) {
                target->refresh = path.targetInfo.refreshRate;
                target->rotation = path.targetInfo.rotation;
            }
        }
    }
    // Needed even when no position was supplied anew, since a size alone can cause an overlap: if
    // the main desktop grows from 1920 to 2560, a neighbour at x = 1920 moves to 2560.
    settle_desktops();
    return record(std::move(call));
}

BOOL ScriptedDisplayApi::EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) {
    announce(DisplayFunction::EnumDisplaySettingsExW);
    DisplayCall call{.function = DisplayFunction::EnumDisplaySettingsExW};
    call.flags = flags;
    call.device = wide_argument(device);
    call.mode_number = mode_number;
    if (mode != nullptr) {
        // Recorded as it came in, before the answer is written over it.
        call.devmode = *mode;
    }
    // A null name stands for the primary display, the first source here.
    const Source* source = device != nullptr ? find_source(*call.device) : (sources_.empty() ? nullptr : &sources_[0]);
    // Both special numbers get the same answer. Modes are not listed by number: any other value
    // returns FALSE, which is also how an enumeration ends.
    const bool current = mode_number == ENUM_CURRENT_SETTINGS || mode_number == ENUM_REGISTRY_SETTINGS;
    if (source == nullptr || source->mode_fails || !current || mode == nullptr) {
        call.result = FALSE;
        return record(std::move(call));
    }
    // A source shown by several monitors reports the first one's rate and orientation.
    const auto shown = std::find_if(targets_.begin(), targets_.end(), [&](const Target& target) {
        return target.on && &sources_.at(target.source) == source;
    });
    // Names the members that are filled in below; the rest of the structure stays as the caller
    // left it.
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY |
                     DM_POSITION | DM_DISPLAYORIENTATION;
    mode->dmPosition = source->position;
    mode->dmDisplayOrientation = shown != targets_.end() ? orientation_of_rotation(shown->rotation) : DMDO_DEFAULT;
    mode->dmBitsPerPel = 32;
    // The size of the desktop as turned, to go with the orientation above: 1080x1920 at DMDO_90
    // for a 1920x1080 monitor.
    mode->dmPelsWidth = source->width;
    mode->dmPelsHeight = source->height;
    // Reported in whole hertz, so 60000/1001 reads as 60. A source that no monitor shows reports
    // 60 as well.
    mode->dmDisplayFrequency = shown != targets_.end() ? whole_hertz(shown->refresh) : 60;
    call.result = TRUE;
    return record(std::move(call));
}

// Handles three kinds of call. Without a mode it commits the staged positions, with DM_POSITION
// alone it moves one desktop, and with other fields it sets size, rate and orientation for all lit
// monitors on the device. A position that comes together with other fields is recorded but not
// applied.
LONG ScriptedDisplayApi::ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags,
                                                  LPVOID parameter) {
    announce(DisplayFunction::ChangeDisplaySettingsExW);
    DisplayCall call{.function = DisplayFunction::ChangeDisplaySettingsExW};
    call.flags = flags;
    call.device = wide_argument(device);
    call.window = window;
    call.parameter = parameter;
    if (mode == nullptr) {
        // Puts what earlier calls staged with CDS_NORESET into effect.
        call.result = commit_result ? commit_result() : DISP_CHANGE_SUCCESSFUL;
        for (Source& staged : sources_) {
            // After a failed commit the positions stay staged, so a later commit can still apply
            // them.
            if (call.result == DISP_CHANGE_SUCCESSFUL && staged.pending_position) {
                // With this set, the commit reports success and uses up the staged position, but
                // the desktop stays where it was.
                if (!commit_moves_nothing) {
                    move_source(staged, *staged.pending_position);
                }
                staged.pending_position.reset();
            }
        }
        // Settles once after all the moves and not after each. Two desktops that swap places
        // overlap halfway through, and settling there would push one of them aside.
        if (call.result == DISP_CHANGE_SUCCESSFUL) {
            settle_desktops();
        }
        return record(std::move(call));
    }
    call.devmode = *mode;
    // An equality and not a bit test: a call that sets anything besides the position belongs to
    // the mode change further down.
    if (mode->dmFields == DM_POSITION) {
        // A null device is not taken for the primary one here, unlike in a mode change; without a
        // callable it ends in DISP_CHANGE_BADPARAM.
        Source* moved = device != nullptr ? find_source(*call.device) : nullptr;
        call.result = change_display_settings_result ? change_display_settings_result(call.device.value_or(u""), *mode)
                      : moved == nullptr             ? DISP_CHANGE_BADPARAM
                                                     : DISP_CHANGE_SUCCESSFUL;
        // The callable may report success for a device that no source has, so the pointer is
        // tested as well.
        if (call.result == DISP_CHANGE_SUCCESSFUL && moved != nullptr && (flags & CDS_TEST) == 0) {
            if ((flags & CDS_NORESET) != 0) {
                // Only noted, so queries still show the old place. Staging again before the commit
                // replaces this position.
                moved->pending_position = mode->dmPosition;
            } else {
                move_source(*moved, mode->dmPosition);
                settle_desktops();
            }
        }
        return record(std::move(call));
    }
    Source* source = device != nullptr ? find_source(*call.device) : (sources_.empty() ? nullptr : &sources_[0]);
    // The 0 is only a placeholder for an unknown device: the loop below does not run then, and
    // nothing is applied.
    const std::size_t source_index = source != nullptr ? static_cast<std::size_t>(source - sources_.data()) : 0;
    // A member counts only when dmFields names it; otherwise the present size is kept, whatever
    // the structure holds there.
    const UINT32 width = (mode->dmFields & DM_PELSWIDTH) != 0 ? mode->dmPelsWidth : (source ? source->width : 0);
    const UINT32 height = (mode->dmFields & DM_PELSHEIGHT) != 0 ? mode->dmPelsHeight : (source ? source->height : 0);
    // An empty rate leaves the choice to choose_mode, which keeps the present one where it is
    // listed. A given 60 becomes 60/1 and also matches a listed 60000/1001, as rates are compared
    // in whole hertz.
    const std::optional<DISPLAYCONFIG_RATIONAL> rate =
        (mode->dmFields & DM_DISPLAYFREQUENCY) != 0
            ? std::optional<DISPLAYCONFIG_RATIONAL>(DISPLAYCONFIG_RATIONAL{mode->dmDisplayFrequency, 1})
            : std::nullopt;
    const bool orientation_given = (mode->dmFields & DM_DISPLAYORIENTATION) != 0;
    // The DMDO_ values run from 0 to DMDO_270, so anything above that is no orientation. Without
    // its flag the member is not looked at.
    bool listed = !orientation_given || mode->dmDisplayOrientation <= DMDO_270;

    // Every monitor that shows the device runs at the new mode, so each must list it.
    std::vector<std::pair<std::size_t, Running>> decided;
    for (std::size_t t = 0; source != nullptr && listed && t < targets_.size(); ++t) {
        const Target& target = targets_[t];
        if (!target.on || target.source != source_index) {
            continue;
        }
        const DISPLAYCONFIG_ROTATION rotation =
            orientation_given ? rotation_of_orientation(mode->dmDisplayOrientation) : target.rotation;
        // The nearest mode is not accepted here: a size that a monitor does not list ends in
        // DISP_CHANGE_BADMODE.
        const std::optional<MonitorMode> chosen =
            choose_mode(target.supported, width, height, rotation, rate, target.refresh, false);
        if (!chosen) {
            listed = false;
            break;
        }
        // The size goes in as asked, being that of the desktop already; only the rate comes from
        // the mode found.
        decided.emplace_back(t, Running{width, height, chosen->refresh, rotation});
    }
    // When set, the callable decides alone, over both an unknown device and an unlisted mode.
    if (change_display_settings_result) {
        call.result = change_display_settings_result(call.device.value_or(u""), *mode);
    } else if (source == nullptr) {
        call.result = DISP_CHANGE_BADPARAM;
    } else {
        call.result = listed ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
    }
    // CDS_TEST only asks whether the mode would be accepted, so the result is recorded and nothing
    // is applied.
    if (call.result == DISP_CHANGE_SUCCESSFUL && source != nullptr && (flags & CDS_TEST) == 0) {
        if (!listed) {
            // The callable let through a mode the monitors do not list: it runs as asked.
            decided.clear();
            // Starts over with all lit monitors of the source, because the list may already have
            // held those that came before the first refusal.
            for (std::size_t t = 0; t < targets_.size(); ++t) {
                if (targets_[t].on && targets_[t].source == source_index) {
                    decided.emplace_back(t,
                                         Running{width, height, rate.value_or(targets_[t].refresh),
                                                 orientation_given ? rotation_of_orientation(mode->dmDisplayOrientation)
                                                                   : targets_[t].rotation});
                }
            }
        }
        for (const auto& [target, running] : decided) {
            run_at(target, running);
        }
        source->width = width;  // also a source that no monitor shows
        source->height = height;
        // run_at has done this where a monitor is lit; a source without one needs it here, so that
        // its mode record and its stored size agree.
        for (DISPLAYCONFIG_MODE_INFO& entry : modes) {
            if (entry.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && same_luid(entry.adapterId, ADAPTER) &&
                entry.id == source->id) {
                entry.sourceMode.width = width;
                entry.sourceMode.height = height;
            }
        }
        // Follows the new size, which may now overlap a neighbour or leave a gap beside it.
        settle_desktops();
    }
    return record(std::move(call));
}

}  // namespace veyra::tests
