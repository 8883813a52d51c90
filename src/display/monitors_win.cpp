/*
 * Ties the display paths Windows reports to monitor ids, and reads each monitor's state. A path's
 * target half leads to the id and its source half to the GDI device name or the source mode. There
 * are two ways to read: read_displays makes its own query and takes sizes from GDI, while
 * displays_in and read_monitor work on a snapshot the caller holds and take size and position from
 * its source modes. Pointers handed out here lead into the caller's snapshot, so they last only as
 * long as its vectors stay in place.
 */
#include "display/monitors_win.hpp"

#include <iterator>
#include <utility>

#include "common/text_convert.hpp"
#include "common/wide_text_win.hpp"
#include "display/device_id.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {

std::optional<DEVMODEW> current_display_mode(DisplayApi& api, const std::string& gdi_device_name) {
    DEVMODEW mode{};
    // Windows uses dmSize to tell which form of the structure it was given, so it has to be set
    // before the call.
    mode.dmSize = sizeof mode;
    if (!api.EnumDisplaySettingsExW(to_wide(gdi_device_name).c_str(), ENUM_CURRENT_SETTINGS, &mode, 0)) {
        return std::nullopt;
    }
    return mode;
}

std::optional<std::string> source_device_name(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME request{};
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    request.header.size = sizeof request;
    // A source id is unique only within its adapter, so the request needs both values.
    request.header.adapterId = path.sourceInfo.adapterId;
    request.header.id = path.sourceInfo.id;
    const LONG result = api.DisplayConfigGetDeviceInfo(&request.header);
    if (result != ERROR_SUCCESS) {
        write_log(log_text::SOURCE_NAME_FAILED, {decimal_text(result)});
        return std::nullopt;
    }
    return from_wide({request.viewGdiDeviceName, std::size(request.viewGdiDeviceName)});
}

std::optional<std::string> target_device_id(DisplayApi& api, const DISPLAYCONFIG_PATH_INFO& path) {
    DISPLAYCONFIG_TARGET_DEVICE_NAME request{};
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    request.header.size = sizeof request;
    // The target half is used here because monitors of a clone group share a source but have a
    // target each.
    request.header.adapterId = path.targetInfo.adapterId;
    request.header.id = path.targetInfo.id;
    const LONG result = api.DisplayConfigGetDeviceInfo(&request.header);
    if (result != ERROR_SUCCESS) {
        write_log(log_text::TARGET_NAME_FAILED, {decimal_text(result)});
        return std::nullopt;
    }
    // The id is derived from the monitor's device path, not from the friendly name in the same
    // record.
    return device_id_from_path(from_wide({request.monitorDevicePath, std::size(request.monitorDevicePath)}));
}

std::optional<std::uint16_t> degrees_of(DISPLAYCONFIG_ROTATION rotation) {
    switch (rotation) {
        case DISPLAYCONFIG_ROTATION_IDENTITY:
            return 0;
        case DISPLAYCONFIG_ROTATION_ROTATE90:
            return 90;
        case DISPLAYCONFIG_ROTATION_ROTATE180:
            return 180;
        case DISPLAYCONFIG_ROTATION_ROTATE270:
            return 270;
        default:
            return std::nullopt;
    }
}

MonitorState monitor_state(std::string deviceid, const DISPLAYCONFIG_PATH_INFO& path,
                           const DISPLAYCONFIG_SOURCE_MODE& source) {
    // The rate comes from the path, not from a mode record. A denominator of 0 leaves the refresh
    // empty, while 60000/1001 is recorded as 60.
    const DISPLAYCONFIG_RATIONAL rate = path.targetInfo.refreshRate;
    // The scale and HDR members are not given here and stay empty.
    return MonitorState{std::move(deviceid),
                        DisplayMode{source.width, source.height, nearest_whole_hertz(rate.Numerator, rate.Denominator),
                                    degrees_of(path.targetInfo.rotation)},
                        source.position.x, source.position.y};
}

std::optional<FoundMonitor> find_monitor(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::string& deviceid) {
    for (DISPLAYCONFIG_PATH_INFO& path : snapshot.paths) {
        const std::optional<std::string> id = target_device_id(api, path);
        // A path whose id cannot be read counts as no match, and the search goes on to the next
        // one.
        if (id && *id == deviceid) {
            return FoundMonitor{&path, source_mode_of(snapshot, path)};
        }
    }
    return std::nullopt;
}

std::optional<MonitorState> read_monitor(DisplayApi& api, DisplayPathSnapshot& snapshot, const std::string& deviceid) {
    const std::optional<FoundMonitor> found = find_monitor(api, snapshot, deviceid);
    // The source is checked as well because find_monitor also succeeds for a path without a valid
    // source mode, and the pointer is dereferenced below.
    if (!found || found->source == nullptr) {
        return std::nullopt;
    }
    return monitor_state(deviceid, *found->path, *found->source);
}

DisplayState detect_displays(DisplayApi& api) {
    // A failed query and a desktop without readable monitors look the same to the caller;
    // read_displays tells them apart.
    return read_displays(api).value_or(DisplayState{});
}

std::optional<DisplayState> read_displays(DisplayApi& api) {
    DisplayState displays;
    const std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        return std::nullopt;
    }
    // Worked out from all the paths before any is skipped, so a clone group is noticed even if its
    // monitors cannot be named.
    displays.clone = shares_a_source(*snapshot);
    for (const DISPLAYCONFIG_PATH_INFO& path : snapshot->paths) {
        std::optional<std::string> id = target_device_id(api, path);
        if (!id) {
            continue;
        }
        const std::optional<std::string> name = source_device_name(api, path);
        if (!name) {
            continue;
        }
        DisplayMode size;
        if (const std::optional<DEVMODEW> mode = current_display_mode(api, *name)) {
            // Only the size is taken over; the refresh rate and rotation stay empty even though
            // GDI may have reported them.
            size = DisplayMode{mode->dmPelsWidth, mode->dmPelsHeight};
        }
        displays.monitors.push_back(MonitorState{std::move(*id), size});
    }
    return displays;
}

DisplayState displays_in(DisplayApi& api, DisplayPathSnapshot& snapshot,
                         std::vector<const DISPLAYCONFIG_PATH_INFO*>* paths) {
    DisplayState displays;
    displays.clone = shares_a_source(snapshot);
    for (const DISPLAYCONFIG_PATH_INFO& path : snapshot.paths) {
        std::optional<std::string> id = target_device_id(api, path);
        const DISPLAYCONFIG_SOURCE_MODE* source = source_mode_of(snapshot, path);
        // Both parts are needed: without an id the monitor cannot be matched to anything, and
        // without a source mode it has no size or position.
        if (id && source != nullptr) {
            displays.monitors.push_back(monitor_state(std::move(*id), path, *source));
            if (paths != nullptr) {
                // Added together with the monitor, so index i means the same monitor in both lists
                // if the caller passes an empty vector; entries already there are not cleared. The
                // pointers lead into snapshot.paths.
                paths->push_back(&path);
            }
        }
    }
    return displays;
}

}  // namespace veyra
