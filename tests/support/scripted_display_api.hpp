#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_api_win.hpp"

namespace veyra::tests {

enum class DisplayFunction {
    GetDisplayConfigBufferSizes,
    QueryDisplayConfig,
    DisplayConfigGetDeviceInfo,
    DisplayConfigSetDeviceInfo,
    SetDisplayConfig,
    EnumDisplaySettingsExW,
    ChangeDisplaySettingsExW,
};

const char* function_name(DisplayFunction function);

// One call the scripted interface received, with what it was given; members that do not
// belong to the call's function stay at their defaults.
struct DisplayCall {
    DisplayFunction function{};
    LONG result = 0;       // what the call returned (the BOOL of EnumDisplaySettingsExW, too)
    LONGLONG counter = 0;  // QueryPerformanceCounter as the call returned, for the waits between calls

    // QDC_/SDC_ flags, or dwFlags of EnumDisplaySettingsExW and ChangeDisplaySettingsExW.
    DWORD flags = 0;

    // QueryDisplayConfig: the counts as they came in, and whether the arrays and the topology
    // pointer were null. SetDisplayConfig: the counts and copies of the arrays (empty when null).
    UINT32 path_count = 0;
    UINT32 mode_count = 0;
    bool path_array_null = false;
    bool mode_array_null = false;
    bool topology_requested = false;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths{};
    std::vector<DISPLAYCONFIG_MODE_INFO> modes{};

    // DisplayConfigGetDeviceInfo and DisplayConfigSetDeviceInfo: the request's header as it came
    // in, and for a scaling or HDR request of its packet's size the whole packet.
    DISPLAYCONFIG_DEVICE_INFO_HEADER header{};
    std::vector<unsigned char> packet{};

    // The recorded packet as one of device_info_win.hpp's; nothing for another size.
    template <class Packet>
    std::optional<Packet> packet_as() const {
        if (packet.size() != sizeof(Packet)) {
            return std::nullopt;
        }
        Packet copy;
        std::memcpy(&copy, packet.data(), sizeof copy);
        return copy;
    }

    // EnumDisplaySettingsExW and ChangeDisplaySettingsExW: the device name (nothing for a null
    // pointer), the mode number, and a copy of the DEVMODEW as it came in (nothing for null).
    std::optional<std::u16string> device{};
    DWORD mode_number = 0;
    std::optional<DEVMODEW> devmode{};
    HWND window = nullptr;
    LPVOID parameter = nullptr;
};

// A DisplayApi that plays a small model of a PC's displays instead of Windows, answers with
// chosen result codes where a test asks for them, and records every call in order.
//
// The model: every monitor that is on is one active path with a source mode and a target mode
// record, all on one adapter. QueryDisplayConfig with QDC_ONLY_ACTIVE_PATHS returns the public
// `paths` and `modes` vectors, which a test may edit freely (an invalid modeInfoIdx, a wrong
// infoType, another order). Device names are looked up by the adapter id and id in the request,
// as Windows does, so a request built from the wrong half of a path fails with
// ERROR_INVALID_PARAMETER.
//
// A monitor may also be connected but off (add_off_monitor), with a source of its own that no
// path uses. QDC_ALL_PATHS returns `paths` followed by an inactive path for every other pairing
// of a target with a source (flags 0, both mode indexes invalid, targetAvailable for a connected
// target), and `modes`. SetDisplayConfig with SDC_TOPOLOGY_SUPPLIED | SDC_APPLY takes, as
// Windows documents it, only paths flagged DISPLAYCONFIG_PATH_ACTIVE with invalid mode indexes
// and no mode array, each on a source of its own and a connected target, at least one
// (otherwise ERROR_INVALID_PARAMETER and nothing changes): exactly those monitors are on then,
// in that order; one turned on runs at the size it last had, right of the others, and when no
// monitor stands at (0, 0) any more, the first path's does.
//
// A monitor may list the modes it supports (see set_supported_modes); without a list it takes
// every size at every rate. Sizes in the list are the monitor's own, unrotated; the desktop of
// a monitor turned by 90 or 270 degrees has them swapped, as on Windows. With a list, the
// model behaves as Windows is documented to: ChangeDisplaySettingsExW refuses an unlisted mode
// with DISP_CHANGE_BADMODE, and SetDisplayConfig with a supplied configuration refuses one
// with ERROR_BAD_CONFIGURATION, or with SDC_ALLOW_CHANGES takes the nearest listed mode (the
// nearest size, then the nearest rate) and returns 0 all the same.
class ScriptedDisplayApi final : public DisplayApi {
public:
    static constexpr LUID ADAPTER{0x0000A1D0, 1};
    static constexpr UINT32 FIRST_TARGET_ID = 0x1100;

    // A mode a monitor supports: its own size (unrotated) at a refresh rate.
    struct MonitorMode {
        UINT32 width;
        UINT32 height;
        DISPLAYCONFIG_RATIONAL refresh{60, 1};
    };

    // Adds one monitor on a source of its own and returns the index of its path. The device
    // path may fill all 128 units, with no terminating 0; the GDI name all 32.
    std::size_t add_monitor(std::u16string_view monitor_device_path, std::u16string_view gdi_name, UINT32 width,
                            UINT32 height);
    // Adds a monitor that shows the source of an existing path (a clone group): a new target
    // and target mode record, the same source id and source mode record. Returns its path index.
    std::size_t add_clone(std::size_t path_index, std::u16string_view monitor_device_path);
    // Adds a monitor that is off, on a source of its own (of that GDI name), which it runs at this
    // size once it is turned on; not connected, Windows reports it unavailable. Returns an index
    // that the functions below take like a path index, though no path is active for it.
    std::size_t add_off_monitor(std::u16string_view monitor_device_path, std::u16string_view gdi_name, UINT32 width,
                                UINT32 height, bool connected = true);
    // Whether the monitor of this index is on: an active path shows it.
    bool is_on(std::size_t path_index) const;

    // The modes the monitor of this path supports; it then runs at the first one that has its
    // current size, or at the first one at all (its desktop, the path and its records follow).
    void set_supported_modes(std::size_t path_index, std::vector<MonitorMode> supported);

    // The records QueryDisplayConfig writes, in this order.
    std::vector<DISPLAYCONFIG_PATH_INFO> paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes;

    // GetDisplayConfigBufferSizes: its result, and the counts it reports (the model's sizes by
    // default; set them apart from the model to play a configuration that changed in between).
    LONG buffer_sizes_result = ERROR_SUCCESS;
    std::optional<UINT32> reported_path_count;
    std::optional<UINT32> reported_mode_count;

    // QueryDisplayConfig: a chosen failure, returned before anything is written. Without one it
    // writes the model and its counts, or returns ERROR_INSUFFICIENT_BUFFER when the model
    // does not fit the arrays, and ERROR_INVALID_PARAMETER for a null array or counter.
    LONG query_result = ERROR_SUCCESS;

    // DisplayConfigGetDeviceInfo: a failure for the target or the source of one path.
    void fail_target_name(std::size_t path_index, LONG result);
    void fail_source_name(std::size_t path_index, LONG result);

    // Display scaling, per source (the monitors of a clone group share it): the steps that the
    // scaling request (type -3) reports, relative to the monitor's recommended value, which is
    // the table entry at -minimum (100, 125, 150, ...). A current step of 1234568 stands for
    // none stored. By default {0, 1234568, 0}: 100 % recommended and nothing stored, nothing
    // else possible. The set request (type -4) makes a step within minimum..maximum the current
    // one and refuses any other with ERROR_INVALID_PARAMETER.
    struct Scale {
        INT32 minimum = 0;
        INT32 current = 1234568;
        INT32 maximum = 0;
    };
    void set_scale(std::size_t path_index, Scale scale);
    Scale scale(std::size_t path_index);
    // Asked when a source is next asked about its scaling at another size than before (its mode
    // changed, and the recommended value with it): the steps it has at the new size. Without it,
    // the steps stay.
    std::function<Scale(UINT32 width, UINT32 height, const Scale& before)> scale_at_size;

    // HDR, per monitor (target). By default a monitor without HDR. The reads report it in both
    // forms: the newer (type 15: on means activeColorMode 2) and the older (type 9: on means
    // advancedColorEnabled); either set request (types 16 and 10) switches it, and on a monitor
    // without HDR each fails with ERROR_NOT_SUPPORTED.
    struct Hdr {
        bool supported = false;
        bool on = false;
        // Types 15 and 16 are known (Windows 11 24H2 and later); otherwise they fail with
        // ERROR_NOT_SUPPORTED, as every type the model does not know.
        bool newer_requests = true;
        // A switch of HDR moves the monitor to this refresh rate, as some drivers do.
        std::optional<DISPLAYCONFIG_RATIONAL> rate_after_switch{};
    };
    void set_hdr(std::size_t path_index, Hdr hdr);
    Hdr hdr(std::size_t path_index) const;

    // A request of this type for the device of a path (its source for the scaling requests, its
    // target for the others) fails with this result before anything is read or changed...
    void fail_request(std::size_t path_index, DISPLAYCONFIG_DEVICE_INFO_TYPE type, LONG result);
    // ...or, for a set request, reports success and changes nothing.
    void ignore_request(std::size_t path_index, DISPLAYCONFIG_DEVICE_INFO_TYPE type);

    // The model lacks DisplayConfigSetDeviceInfo, as Wine 8's user32 does: has_set_device_info()
    // is false, and a call (recorded all the same) returns ERROR_PROC_NOT_FOUND.
    bool lacks_set_device_info = false;

    // EnumDisplaySettingsExW fails (returns FALSE) for this GDI device name.
    void fail_current_mode(std::u16string_view gdi_name);

    // SetDisplayConfig's result for each call (0 when not set). A successful call with
    // SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG makes the supplied arrays the model: the sizes
    // of their source modes become the current modes of those sources, and each path's
    // rotation and refresh rate (its target mode's, or the path's own when the target mode
    // index is invalid, which then points at the target's mode record again) those of its
    // monitor, each as its supported modes allow.
    std::function<LONG(const DisplayCall&)> set_display_config_result;

    // A supplied topology that passes the checks reports success and changes nothing, as Wine's
    // SetDisplayConfig does.
    bool supplied_topology_ignored = false;

    // Edits what such a successful call puts into effect, a copy of the supplied arrays: Windows
    // may take other modes than the ones asked for (SDC_ALLOW_CHANGES), and Wine takes none.
    std::function<void(std::vector<DISPLAYCONFIG_PATH_INFO>& paths, std::vector<DISPLAYCONFIG_MODE_INFO>& modes)>
        adjust_applied_config;

    // ChangeDisplaySettingsExW's result per device and mode; without it an unknown device gets
    // DISP_CHANGE_BADPARAM, a mode that a monitor of the device does not list
    // DISP_CHANGE_BADMODE, and everything else succeeds. A successful change (without
    // CDS_TEST) stores what dmFields marks (size, refresh rate, orientation) as the device's
    // current mode, for every monitor that shows it, in what EnumDisplaySettingsExW reports and
    // in the path and mode records. A size without a rate keeps each monitor's rate where the
    // monitor lists the size at it, and takes the highest rate it lists for the size otherwise.
    std::function<LONG(std::u16string_view device, const DEVMODEW& mode)> change_display_settings_result;

    // Positions: SetDisplayConfig with a supplied configuration moves each source to its source
    // mode's position. ChangeDisplaySettingsExW with DM_POSITION alone moves the device's source
    // at once, or, with CDS_NORESET, stages the move until ChangeDisplaySettingsExW(NULL, NULL,
    // NULL, 0, NULL) puts every staged move into effect, as Windows does. The main monitor is
    // the one whose desktop stands at (0, 0). Like Windows, the model takes no desktop whose
    // active monitors overlap (an area in common) or do not all hang together through edges or
    // corners in common: whichever change would leave one (a supplied configuration, a commit,
    // a move or a mode change put into effect) reports success all the same, and the monitors
    // are moved: the main one's desktop (or the first source's, when none stands at (0, 0))
    // stays, and so does each that overlaps none of those that stay and touches one of them;
    // every other goes right of the rightmost of those, level with its top.
    POINTL current_position(std::size_t path_index) const;
    // Called for each ChangeDisplaySettingsExW with a null device and mode (the commit): its
    // result, 0 when not set; a failed commit leaves the staged moves staged.
    std::function<LONG()> commit_result;
    // The commit reports success and moves nothing, as a driver may that ignores staged moves.
    bool commit_moves_nothing = false;

    // The current mode of a device as EnumDisplaySettingsExW would report it.
    UINT32 current_width(std::u16string_view gdi_name) const;
    UINT32 current_height(std::u16string_view gdi_name) const;
    // The refresh rate and rotation the monitor of this path runs at.
    DISPLAYCONFIG_RATIONAL current_refresh(std::size_t path_index) const;
    DISPLAYCONFIG_ROTATION current_rotation(std::size_t path_index) const;

    // Called at the start of every call, before the model is read or changed, with the call's
    // function: a test can dispatch messages there, as a Windows call does while it waits.
    std::function<void(DisplayFunction)> on_call;

    // Every call so far, in order.
    const std::vector<DisplayCall>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    std::vector<std::string> function_names() const;
    std::vector<DisplayCall> calls_to(DisplayFunction function) const;

    LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) override;
    LONG QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* path_array, UINT32* mode_count,
                            DISPLAYCONFIG_MODE_INFO* mode_array, DISPLAYCONFIG_TOPOLOGY_ID* topology) override;
    LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override;
    bool has_set_device_info() const override { return !lacks_set_device_info; }
    LONG DisplayConfigSetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override;
    LONG SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* path_array, UINT32 mode_count,
                          DISPLAYCONFIG_MODE_INFO* mode_array, UINT32 flags) override;
    BOOL EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) override;
    LONG ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags, LPVOID parameter) override;

private:
    struct Source {
        UINT32 id;
        std::array<char16_t, 32> gdi_name;
        UINT32 width;
        UINT32 height;
        POINTL position;                           // of its desktop; side by side in the order added at first
        std::optional<POINTL> pending_position{};  // staged with CDS_NORESET, not yet in effect
        LONG name_result = ERROR_SUCCESS;
        bool mode_fails = false;
        Scale scale{};
        std::pair<UINT32, UINT32> scale_size{width, height};  // the size its steps belong to
        std::map<UINT32, LONG> answers{};  // per request type: a failure, or 0 for success without change
    };
    struct Target {
        UINT32 id;
        std::array<char16_t, 128> device_path;
        std::size_t source;
        LONG name_result = ERROR_SUCCESS;
        std::vector<MonitorMode> supported{};  // empty: any mode
        DISPLAYCONFIG_RATIONAL refresh{60, 1};
        DISPLAYCONFIG_ROTATION rotation = DISPLAYCONFIG_ROTATION_IDENTITY;
        bool on = true;
        bool connected = true;
        UINT32 off_width = 0;  // the size it takes when turned on
        UINT32 off_height = 0;
        Hdr hdr{};
        std::map<UINT32, LONG> answers{};  // as a source's
    };
    // What one monitor is to run at: its desktop size (rotated), rate and rotation.
    struct Running {
        UINT32 width;
        UINT32 height;
        DISPLAYCONFIG_RATIONAL refresh;
        DISPLAYCONFIG_ROTATION rotation;
    };
    struct PathOwner {
        std::size_t source;
        std::size_t target;
    };

    std::size_t add_path(std::size_t source, std::u16string_view monitor_device_path, UINT32 source_mode_index);
    // The records of an active path of the target on the source, as add_path writes them.
    void append_active_records(std::size_t source, std::size_t target);
    // Every path for QDC_ALL_PATHS: the active ones, then each other pairing, inactive.
    std::vector<DISPLAYCONFIG_PATH_INFO> all_paths() const;
    // SetDisplayConfig with a supplied topology: checks it, and makes those paths the active ones.
    LONG supply_topology(const std::vector<DISPLAYCONFIG_PATH_INFO>& supplied, bool no_modes);
    Target* find_target(const LUID& adapter, UINT32 id);
    Source* find_source(const LUID& adapter, UINT32 id);
    // The source's steps at its current size (see scale_at_size).
    Scale& current_scale(Source& source);
    LONG get_scaling(DISPLAYCONFIG_DEVICE_INFO_HEADER& request);
    LONG get_color_info(DISPLAYCONFIG_DEVICE_INFO_HEADER& request);
    LONG set_scaling(const DISPLAYCONFIG_DEVICE_INFO_HEADER& request);
    LONG set_hdr_state(const DISPLAYCONFIG_DEVICE_INFO_HEADER& request);
    // Writes what the monitor runs at into its state and into the path and mode records.
    void run_at(std::size_t target, const Running& running);
    void move_source(Source& source, POINTL position);
    // Moves the active sources as Windows would when their desktops overlap or leave a gap.
    void settle_desktops();
    // Each source takes the position of its source mode record.
    void take_source_positions();
    Source* find_source(std::u16string_view gdi_name);
    const Source* find_source(std::u16string_view gdi_name) const;
    void announce(DisplayFunction function);
    LONG record(DisplayCall call);

    std::vector<Source> sources_;
    std::vector<Target> targets_;
    std::vector<PathOwner> owners_;  // per path index given out by add_monitor and add_clone
    std::vector<DisplayCall> calls_;
};

}  // namespace veyra::tests
