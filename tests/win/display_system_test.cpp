// Detection with the real user32 in the test run's virtual desktop, which Wine shows as one
// monitor. Other tests resize that desktop, so these hold the "desktop" lock.
#include <windows.h>

#include <gtest/gtest.h>

#include "display/device_info_win.hpp"
#include "display/monitors_win.hpp"
#include "display/path_query_win.hpp"
#include "log_capture.hpp"

namespace veyra {
namespace {

TEST(SystemDisplay, DetectsTheVirtualDesktopAsItsOneMonitorAtTheCurrentSize) {
    const tests::LogCapture log;
    // dmSize has to be filled in before the call, as it tells Windows which version of the
    // structure the caller passes.
    DEVMODEW current{};
    current.dmSize = sizeof current;
    ASSERT_TRUE(EnumDisplaySettingsExW(L"\\\\.\\DISPLAY1", ENUM_CURRENT_SETTINGS, &current, 0));
    // Both sources must agree on the size before detection runs, so that a mismatch further down
    // points at detect_displays and not at the desktop.
    ASSERT_EQ(current.dmPelsWidth, static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)));
    ASSERT_EQ(current.dmPelsHeight, static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)));

    const std::vector<MonitorState> monitors = detect_displays(system_display_api()).monitors;

    ASSERT_EQ(monitors.size(), 1u) << ::testing::PrintToString(log.messages());
    EXPECT_EQ(monitors[0].deviceid, "DISPLAY\\DEFAULT_MONITOR\\0000&0000");
    EXPECT_EQ(monitors[0].mode.width, current.dmPelsWidth);
    EXPECT_EQ(monitors[0].mode.height, current.dmPelsHeight);
    // Finding the right monitor is not enough: detection must also have logged nothing into the
    // capture, which was set up before the call.
    EXPECT_TRUE(log.messages().empty());
}

TEST(SystemDisplay, TheSnapshotsPathNamesItsSourceAndPointsAtItsSourceMode) {
    const tests::LogCapture log;
    const auto snapshot = query_display_paths(system_display_api());
    ASSERT_TRUE(snapshot.has_value()) << ::testing::PrintToString(log.messages());
    ASSERT_EQ(snapshot->paths.size(), 1u);
    const DISPLAYCONFIG_PATH_INFO& path = snapshot->paths[0];
    EXPECT_EQ(source_device_name(system_display_api(), path), "\\\\.\\DISPLAY1");

    // The index must be in range before it is used. This also stops the test if the path has no
    // source mode, since DISPLAYCONFIG_PATH_MODE_IDX_INVALID is 0xffffffff and lies beyond the end
    // of modes.
    ASSERT_LT(path.sourceInfo.modeInfoIdx, snapshot->modes.size());
    const DISPLAYCONFIG_MODE_INFO& source_mode = snapshot->modes[path.sourceInfo.modeInfoIdx];
    // sourceMode shares a union with the target mode, so the width and height below mean something
    // only if infoType says source.
    EXPECT_EQ(source_mode.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
    EXPECT_EQ(source_mode.sourceMode.width, static_cast<UINT32>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(source_mode.sourceMode.height, static_cast<UINT32>(GetSystemMetrics(SM_CYSCREEN)));
}

// Wine's user32 knows neither the scaling nor the HDR reads and has no DisplayConfigSetDeviceInfo:
// the lines of those settings under Wine rest on this.
TEST(SystemDisplay, TheScalingAndHdrReadsGive87AndTheSetFunctionIsMissing) {
    const tests::LogCapture log;
    DisplayApi& api = system_display_api();
    const auto snapshot = query_display_paths(api);
    ASSERT_TRUE(snapshot.has_value()) << ::testing::PrintToString(log.messages());
    ASSERT_EQ(snapshot->paths.size(), 1u);
    const DISPLAYCONFIG_PATH_INFO& path = snapshot->paths[0];

    // Scaling belongs to the source, so this request carries the source's adapter and id, while
    // the HDR requests below carry those of the target. Swapping them would ask about a different
    // device.
    auto scale = device_info_request<GetDpiScale>(path.sourceInfo.adapterId, path.sourceInfo.id);
    // ERROR_INVALID_PARAMETER is the 87 of the test's name.
    EXPECT_EQ(api.DisplayConfigGetDeviceInfo(&scale.header), ERROR_INVALID_PARAMETER);
    auto newer = device_info_request<GetAdvancedColorInfo2>(path.targetInfo.adapterId, path.targetInfo.id);
    EXPECT_EQ(api.DisplayConfigGetDeviceInfo(&newer.header), ERROR_INVALID_PARAMETER);
    auto older = device_info_request<GetAdvancedColorInfo>(path.targetInfo.adapterId, path.targetInfo.id);
    EXPECT_EQ(api.DisplayConfigGetDeviceInfo(&older.header), ERROR_INVALID_PARAMETER);

    EXPECT_FALSE(api.has_set_device_info());
    auto hdr = device_info_request<SetHdrState>(path.targetInfo.adapterId, path.targetInfo.id);
    // The call goes through the wrapper even though has_set_device_info() is false, and it must
    // come back with an error code that differs from the 87 of the refused reads.
    EXPECT_EQ(api.DisplayConfigSetDeviceInfo(&hdr.header), ERROR_PROC_NOT_FOUND);
}

}  // namespace
}  // namespace veyra
