#include "scripted_display_api.hpp"

#include <algorithm>
#include <stdexcept>

#include "monitor_fixture.hpp"

namespace veyra::tests {
namespace {

template <std::size_t N>
std::array<char16_t, N> fixed_units(std::u16string_view text, const char* what) {
    if (text.size() > N) {
        throw std::invalid_argument(std::string(what) + " is longer than its Windows array");
    }
    std::array<char16_t, N> units{};
    std::copy(text.begin(), text.end(), units.begin());
    return units;
}

template <std::size_t N>
std::u16string_view units_view(const std::array<char16_t, N>& units) {
    return std::u16string_view(units.data(), static_cast<std::size_t>(std::find(units.begin(), units.end(), 0) - units.begin()));
}

std::optional<std::u16string> wide_argument(LPCWSTR text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(text));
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
        case DisplayFunction::SetDisplayConfig:
            return "SetDisplayConfig";
        case DisplayFunction::EnumDisplaySettingsExW:
            return "EnumDisplaySettingsExW";
        case DisplayFunction::ChangeDisplaySettingsExW:
            return "ChangeDisplaySettingsExW";
    }
    return "?";
}

std::size_t ScriptedDisplayApi::add_monitor(std::u16string_view monitor_device_path, std::u16string_view gdi_name,
                                            UINT32 width, UINT32 height) {
    LONG left = 0;
    for (const Source& source : sources_) {
        left += static_cast<LONG>(source.width);
    }
    sources_.push_back(Source{static_cast<UINT32>(sources_.size()), fixed_units<32>(gdi_name, "the GDI name"), width,
                              height, left});

    DISPLAYCONFIG_MODE_INFO source_mode{};
    source_mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
    source_mode.id = sources_.back().id;
    source_mode.adapterId = ADAPTER;
    source_mode.sourceMode.width = width;
    source_mode.sourceMode.height = height;
    source_mode.sourceMode.pixelFormat = DISPLAYCONFIG_PIXELFORMAT_32BPP;
    source_mode.sourceMode.position = {left, 0};
    modes.push_back(source_mode);
    return add_path(sources_.size() - 1, monitor_device_path, static_cast<UINT32>(modes.size() - 1));
}

std::size_t ScriptedDisplayApi::add_clone(std::size_t path_index, std::u16string_view monitor_device_path) {
    const PathOwner owner = owners_.at(path_index);
    return add_path(owner.source, monitor_device_path, paths.at(path_index).sourceInfo.modeInfoIdx);
}

std::size_t ScriptedDisplayApi::add_path(std::size_t source, std::u16string_view monitor_device_path,
                                         UINT32 source_mode_index) {
    const Source& shown = sources_.at(source);
    targets_.push_back(Target{FIRST_TARGET_ID + static_cast<UINT32>(targets_.size()),
                              fixed_units<128>(monitor_device_path, "the monitor device path")});

    DISPLAYCONFIG_MODE_INFO target_mode{};
    target_mode.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
    target_mode.id = targets_.back().id;
    target_mode.adapterId = ADAPTER;
    DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = target_mode.targetMode.targetVideoSignalInfo;
    signal.activeSize = {shown.width, shown.height};
    signal.totalSize = {shown.width, shown.height};
    signal.vSyncFreq = {60, 1};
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

void ScriptedDisplayApi::fail_target_name(std::size_t path_index, LONG result) {
    targets_.at(owners_.at(path_index).target).name_result = result;
}

void ScriptedDisplayApi::fail_source_name(std::size_t path_index, LONG result) {
    sources_.at(owners_.at(path_index).source).name_result = result;
}

void ScriptedDisplayApi::fail_current_mode(std::u16string_view gdi_name) {
    Source* source = find_source(gdi_name);
    if (source == nullptr) {
        throw std::invalid_argument("no source has this GDI name");
    }
    source->mode_fails = true;
}

UINT32 ScriptedDisplayApi::current_width(std::u16string_view gdi_name) const {
    const Source* source = find_source(gdi_name);
    return source != nullptr ? source->width : 0;
}

UINT32 ScriptedDisplayApi::current_height(std::u16string_view gdi_name) const {
    const Source* source = find_source(gdi_name);
    return source != nullptr ? source->height : 0;
}

std::vector<std::string> ScriptedDisplayApi::function_names() const {
    std::vector<std::string> names;
    for (const DisplayCall& call : calls_) {
        names.emplace_back(function_name(call.function));
    }
    return names;
}

std::vector<DisplayCall> ScriptedDisplayApi::calls_to(DisplayFunction function) const {
    std::vector<DisplayCall> matching;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
                 [&](const DisplayCall& call) { return call.function == function; });
    return matching;
}

ScriptedDisplayApi::Source* ScriptedDisplayApi::find_source(std::u16string_view gdi_name) {
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [&](const Source& source) { return units_view(source.gdi_name) == gdi_name; });
    return found != sources_.end() ? &*found : nullptr;
}

const ScriptedDisplayApi::Source* ScriptedDisplayApi::find_source(std::u16string_view gdi_name) const {
    return const_cast<ScriptedDisplayApi*>(this)->find_source(gdi_name);
}

LONG ScriptedDisplayApi::record(DisplayCall call) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    call.counter = now.QuadPart;
    calls_.push_back(std::move(call));
    return calls_.back().result;
}

LONG ScriptedDisplayApi::GetDisplayConfigBufferSizes(UINT32 flags, UINT32* path_count, UINT32* mode_count) {
    DisplayCall call{.function = DisplayFunction::GetDisplayConfigBufferSizes};
    call.flags = flags;
    if (path_count == nullptr || mode_count == nullptr) {
        call.result = ERROR_INVALID_PARAMETER;
    } else if (buffer_sizes_result != ERROR_SUCCESS) {
        call.result = buffer_sizes_result;
    } else {
        *path_count = reported_path_count.value_or(static_cast<UINT32>(paths.size()));
        *mode_count = reported_mode_count.value_or(static_cast<UINT32>(modes.size()));
    }
    return record(std::move(call));
}

LONG ScriptedDisplayApi::QueryDisplayConfig(UINT32 flags, UINT32* path_count, DISPLAYCONFIG_PATH_INFO* path_array,
                                            UINT32* mode_count, DISPLAYCONFIG_MODE_INFO* mode_array,
                                            DISPLAYCONFIG_TOPOLOGY_ID* topology) {
    DisplayCall call{.function = DisplayFunction::QueryDisplayConfig};
    call.flags = flags;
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
    } else if (paths.size() > *path_count || modes.size() > *mode_count) {
        call.result = ERROR_INSUFFICIENT_BUFFER;
    } else {
        std::copy(paths.begin(), paths.end(), path_array);
        std::copy(modes.begin(), modes.end(), mode_array);
        *path_count = static_cast<UINT32>(paths.size());
        *mode_count = static_cast<UINT32>(modes.size());
    }
    return record(std::move(call));
}

LONG ScriptedDisplayApi::DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    DisplayCall call{.function = DisplayFunction::DisplayConfigGetDeviceInfo};
    if (request == nullptr) {
        call.result = ERROR_INVALID_PARAMETER;
        return record(std::move(call));
    }
    call.header = *request;
    const bool our_adapter = same_luid(request->adapterId, ADAPTER);
    if (request->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME) {
        const auto source = std::find_if(sources_.begin(), sources_.end(),
                                         [&](const Source& s) { return our_adapter && s.id == request->id; });
        if (request->size != sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME) || source == sources_.end()) {
            call.result = ERROR_INVALID_PARAMETER;
        } else if (source->name_result != ERROR_SUCCESS) {
            call.result = source->name_result;
        } else {
            auto* name = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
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
            std::copy(target->device_path.begin(), target->device_path.end(), name->monitorDevicePath);
        }
    } else {
        call.result = ERROR_NOT_SUPPORTED;
    }
    return record(std::move(call));
}

LONG ScriptedDisplayApi::SetDisplayConfig(UINT32 path_count, DISPLAYCONFIG_PATH_INFO* path_array, UINT32 mode_count,
                                          DISPLAYCONFIG_MODE_INFO* mode_array, UINT32 flags) {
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
    call.result = set_display_config_result ? set_display_config_result(call) : ERROR_SUCCESS;

    constexpr UINT32 SUPPLIED_APPLY = SDC_APPLY | SDC_USE_SUPPLIED_DISPLAY_CONFIG;
    if (call.result == ERROR_SUCCESS && (flags & SUPPLIED_APPLY) == SUPPLIED_APPLY && path_array != nullptr &&
        mode_array != nullptr) {
        paths = call.paths;
        modes = call.modes;
        if (adjust_applied_config) {
            adjust_applied_config(paths, modes);
        }
        for (const DISPLAYCONFIG_MODE_INFO& mode : modes) {
            for (Source& source : sources_) {
                if (mode.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && same_luid(mode.adapterId, ADAPTER) &&
                    mode.id == source.id) {
                    source.width = mode.sourceMode.width;
                    source.height = mode.sourceMode.height;
                }
            }
        }
    }
    return record(std::move(call));
}

BOOL ScriptedDisplayApi::EnumDisplaySettingsExW(LPCWSTR device, DWORD mode_number, DEVMODEW* mode, DWORD flags) {
    DisplayCall call{.function = DisplayFunction::EnumDisplaySettingsExW};
    call.flags = flags;
    call.device = wide_argument(device);
    call.mode_number = mode_number;
    if (mode != nullptr) {
        call.devmode = *mode;
    }
    // A null name stands for the primary display, the first source here.
    const Source* source = device != nullptr ? find_source(*call.device) : (sources_.empty() ? nullptr : &sources_[0]);
    const bool current = mode_number == ENUM_CURRENT_SETTINGS || mode_number == ENUM_REGISTRY_SETTINGS;
    if (source == nullptr || source->mode_fails || !current || mode == nullptr) {
        call.result = FALSE;
        return record(std::move(call));
    }
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY |
                     DM_POSITION | DM_DISPLAYORIENTATION;
    mode->dmPosition = {source->left, 0};
    mode->dmDisplayOrientation = DMDO_DEFAULT;
    mode->dmBitsPerPel = 32;
    mode->dmPelsWidth = source->width;
    mode->dmPelsHeight = source->height;
    mode->dmDisplayFrequency = 60;
    call.result = TRUE;
    return record(std::move(call));
}

LONG ScriptedDisplayApi::ChangeDisplaySettingsExW(LPCWSTR device, DEVMODEW* mode, HWND window, DWORD flags,
                                                  LPVOID parameter) {
    DisplayCall call{.function = DisplayFunction::ChangeDisplaySettingsExW};
    call.flags = flags;
    call.device = wide_argument(device);
    call.window = window;
    call.parameter = parameter;
    if (mode == nullptr) {
        // Applies what earlier calls left pending; this model keeps nothing pending.
        call.result = DISP_CHANGE_SUCCESSFUL;
        return record(std::move(call));
    }
    call.devmode = *mode;
    Source* source = device != nullptr ? find_source(*call.device) : (sources_.empty() ? nullptr : &sources_[0]);
    if (change_display_settings_result) {
        call.result = change_display_settings_result(call.device.value_or(u""), *mode);
    } else {
        call.result = source != nullptr ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADPARAM;
    }
    if (call.result == DISP_CHANGE_SUCCESSFUL && source != nullptr && (flags & CDS_TEST) == 0) {
        if ((mode->dmFields & DM_PELSWIDTH) != 0) {
            source->width = mode->dmPelsWidth;
        }
        if ((mode->dmFields & DM_PELSHEIGHT) != 0) {
            source->height = mode->dmPelsHeight;
        }
        for (DISPLAYCONFIG_MODE_INFO& entry : modes) {
            if (entry.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE && same_luid(entry.adapterId, ADAPTER) &&
                entry.id == source->id) {
                entry.sourceMode.width = source->width;
                entry.sourceMode.height = source->height;
            }
        }
    }
    return record(std::move(call));
}

}  // namespace veyra::tests
