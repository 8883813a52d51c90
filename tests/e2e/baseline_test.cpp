// The baseline program that veyra.exe's size and timings are measured against must really do
// the work it stands for, or the comparison means nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include "e2e_support.hpp"

namespace veyra::tests {
namespace {

// The device path Wine's display functions give the one monitor of the virtual desktop.
constexpr char WINE_MONITOR_PATH[] = R"(\\?\DISPLAY#Default_Monitor#0000&0000#{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7})";

TEST(Baseline, AppliesTheFirstMonitorsSizeFromTheConfigAndLogsTwoLines) {
    const Size original = desktop_size();
    VeyraHome home;
    write_bytes(home.config_file(), config_with_monitor(WINE_MONITOR, {1024, 768}));
    ChildProcess baseline = home.start({L"--apply-now"}, {}, std::nullopt, program_folder() / "veyra_baseline.exe");
    ASSERT_EQ(baseline.wait_for_exit(RUN_TIMEOUT_MS), 0u);

    const std::vector<std::string> expected = {
        "Topologie 'extend' erfolgreich gesetzt",
        std::string("Auflösung für ") + WINE_MONITOR_PATH + " auf 1024x768 gesetzt",
    };
    EXPECT_EQ(home.log_messages(), expected);
    // Wine's SetDisplayConfig changes nothing; should that change, the desktop is put back.
    if (desktop_size() != original) {
        EXPECT_TRUE(set_desktop_size(original));
    }
}

}  // namespace
}  // namespace veyra::tests
