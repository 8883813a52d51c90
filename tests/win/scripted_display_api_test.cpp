// The scripted display interface stands in for Windows in every display test, so the parts of
// its model that those tests lean on are checked here.
#include "scripted_display_api.hpp"

#include <gtest/gtest.h>

namespace veyra::tests {
namespace {

constexpr char16_t FIRST[] = u"\\\\.\\DISPLAY1";
constexpr char16_t SECOND[] = u"\\\\.\\DISPLAY2";

DEVMODEW read_current(ScriptedDisplayApi& api, const char16_t* device) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EXPECT_TRUE(api.EnumDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device), ENUM_CURRENT_SETTINGS, &mode, 0));
    return mode;
}

LONG change_size(ScriptedDisplayApi& api, const char16_t* device, DWORD width, DWORD height, DWORD flags) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return api.ChangeDisplaySettingsExW(reinterpret_cast<LPCWSTR>(device), &mode, nullptr, flags, nullptr);
}

TEST(ScriptedDisplayApi, BuildsOnePathWithASourceAndATargetModePerMonitorAndSharesTheSourceInAClone) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 1920, 1080);
    const auto second = api.add_monitor(u"b", SECOND, 1280, 720);
    const auto clone = api.add_clone(first, u"c");

    ASSERT_EQ(api.paths.size(), 3u);
    ASSERT_EQ(api.modes.size(), 5u);
    for (const auto index : {first, second, clone}) {
        const DISPLAYCONFIG_PATH_INFO& path = api.paths[index];
        const DISPLAYCONFIG_MODE_INFO& source = api.modes.at(path.sourceInfo.modeInfoIdx);
        const DISPLAYCONFIG_MODE_INFO& target = api.modes.at(path.targetInfo.modeInfoIdx);
        EXPECT_EQ(source.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
        EXPECT_EQ(source.id, path.sourceInfo.id);
        EXPECT_EQ(target.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_TARGET);
        EXPECT_EQ(target.id, path.targetInfo.id);
        EXPECT_EQ(target.targetMode.targetVideoSignalInfo.activeSize.cx, source.sourceMode.width);
    }
    EXPECT_EQ(api.paths[clone].sourceInfo.id, api.paths[first].sourceInfo.id);
    EXPECT_EQ(api.paths[clone].sourceInfo.modeInfoIdx, api.paths[first].sourceInfo.modeInfoIdx);
    EXPECT_NE(api.paths[clone].targetInfo.id, api.paths[first].targetInfo.id);
    EXPECT_NE(api.paths[second].sourceInfo.id, api.paths[first].sourceInfo.id);
}

TEST(ScriptedDisplayApi, ASuccessfulSettingsChangeIsWhatLaterReadsAndQueriesSee) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 1920, 1080);
    api.add_monitor(u"b", SECOND, 1280, 720);

    EXPECT_EQ(change_size(api, FIRST, 1024, 768, CDS_TEST), DISP_CHANGE_SUCCESSFUL);  // a test changes nothing
    EXPECT_EQ(read_current(api, FIRST).dmPelsWidth, 1920u);

    EXPECT_EQ(change_size(api, FIRST, 1024, 768, CDS_UPDATEREGISTRY), DISP_CHANGE_SUCCESSFUL);
    const DEVMODEW now = read_current(api, FIRST);
    EXPECT_EQ(now.dmPelsWidth, 1024u);
    EXPECT_EQ(now.dmPelsHeight, 768u);
    const DISPLAYCONFIG_MODE_INFO& source = api.modes[api.paths[first].sourceInfo.modeInfoIdx];
    EXPECT_EQ(source.sourceMode.width, 1024u);
    EXPECT_EQ(read_current(api, SECOND).dmPelsWidth, 1280u);

    api.change_display_settings_result = [](std::u16string_view device, const DEVMODEW& mode) {
        return device == SECOND && mode.dmPelsWidth == 640 ? DISP_CHANGE_BADMODE : DISP_CHANGE_SUCCESSFUL;
    };
    EXPECT_EQ(change_size(api, SECOND, 640, 480, CDS_UPDATEREGISTRY), DISP_CHANGE_BADMODE);
    EXPECT_EQ(api.current_width(SECOND), 1280u);
    EXPECT_EQ(change_size(api, u"\\\\.\\DISPLAY9", 640, 480, 0), DISP_CHANGE_SUCCESSFUL);  // chosen by the callable

    const DisplayCall last = api.calls().back();
    EXPECT_EQ(last.function, DisplayFunction::ChangeDisplaySettingsExW);
    EXPECT_EQ(last.device, u"\\\\.\\DISPLAY9");
    ASSERT_TRUE(last.devmode.has_value());
    EXPECT_EQ(last.devmode->dmFields, static_cast<DWORD>(DM_PELSWIDTH | DM_PELSHEIGHT));
}

TEST(ScriptedDisplayApi, ASuppliedConfigurationThatSucceedsBecomesTheModel) {
    ScriptedDisplayApi api;
    const auto first = api.add_monitor(u"a", FIRST, 1920, 1080);
    std::vector<DISPLAYCONFIG_PATH_INFO> paths = api.paths;
    std::vector<DISPLAYCONFIG_MODE_INFO> modes = api.modes;
    modes[paths[first].sourceInfo.modeInfoIdx].sourceMode.width = 1600;
    modes[paths[first].sourceInfo.modeInfoIdx].sourceMode.height = 900;
    paths[first].targetInfo.scaling = DISPLAYCONFIG_SCALING_CENTERED;

    std::vector<LONG> results{ERROR_GEN_FAILURE, ERROR_SUCCESS};
    api.set_display_config_result = [&](const DisplayCall&) {
        const LONG result = results.front();
        results.erase(results.begin());
        return result;
    };
    const UINT32 supplied = SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY | SDC_ALLOW_CHANGES;
    EXPECT_EQ(api.SetDisplayConfig(1, paths.data(), 2, modes.data(), supplied), ERROR_GEN_FAILURE);
    EXPECT_EQ(api.current_width(FIRST), 1920u);
    EXPECT_EQ(api.SetDisplayConfig(1, paths.data(), 2, modes.data(), supplied), ERROR_SUCCESS);
    EXPECT_EQ(api.current_width(FIRST), 1600u);
    EXPECT_EQ(api.current_height(FIRST), 900u);
    EXPECT_EQ(api.paths[first].targetInfo.scaling, DISPLAYCONFIG_SCALING_CENTERED);

    const auto calls = api.calls_to(DisplayFunction::SetDisplayConfig);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].flags, supplied);
    EXPECT_EQ(calls[1].path_count, 1u);
    EXPECT_EQ(calls[1].mode_count, 2u);
    ASSERT_EQ(calls[1].modes.size(), 2u);
    EXPECT_EQ(calls[1].modes[0].sourceMode.width, 1600u);

    // The topology form names no arrays and leaves the model alone.
    api.set_display_config_result = nullptr;
    EXPECT_EQ(api.SetDisplayConfig(0, nullptr, 0, nullptr, SDC_APPLY | SDC_TOPOLOGY_CLONE), ERROR_SUCCESS);
    EXPECT_TRUE(api.calls().back().path_array_null);
    EXPECT_EQ(api.current_width(FIRST), 1600u);
}

}  // namespace
}  // namespace veyra::tests
