// veyra.exe --apply-now against the Wine desktop: what it stores, logs and changes.
#include <windows.h>

#include <gtest/gtest.h>

#include "clone_group.hpp"
#include "e2e_support.hpp"

namespace veyra::tests {
namespace {

// The desktop keeps a changed size for the rest of its life, so every test leaves it as found.
class ApplyRun : public ::testing::Test {
protected:
    void TearDown() override {
        if (desktop_size() != original_) {
            EXPECT_TRUE(set_desktop_size(original_));
        }
    }
    const Size original_ = desktop_size();
};

TEST_F(ApplyRun, AFirstRunStoresTheDetectedMonitorAndLogsTheWholeRun) {
    VeyraHome home(/*with_data_folder=*/false);
    ASSERT_EQ(home.run({L"--apply-now"}), 0u);

    ASSERT_TRUE(std::filesystem::exists(home.config_file()));
    EXPECT_EQ(read_bytes(home.config_file()), config_with_monitor(WINE_MONITOR, original_));
    const std::string size = std::to_string(original_.width) + "x" + std::to_string(original_.height);
    // The lines before the save, which made the folder for config.toml, are there too.
    const std::vector<std::string> expected = {
        "Keine config.toml gefunden unter " + utf8(home.config_file()) + ", erstelle neue Konfiguration",
        "Wende Konfiguration an (Auslöser: Start)",
        "1 aktive Monitor(e) erkannt",
        "Neuer Monitor erkannt: " + WINE_MONITOR + " (" + size + ") - füge Standard-Eintrag hinzu",
        "Topologie 'extend' erfolgreich gesetzt",
        "Auflösung für " + WINE_MONITOR + " auf " + size + " gesetzt",
    };
    EXPECT_EQ(home.log_messages(), expected);
}

TEST_F(ApplyRun, AStoredEntryIsAppliedAndTheFileIsLeftAsItWas) {
    VeyraHome home;
    // The stored id differs in letter case from the detected one and still counts as known.
    const std::string stored = config_with_monitor(R"(display\default_monitor\0000&0000)", original_);
    write_bytes(home.config_file(), stored);
    ASSERT_EQ(home.run({L"--apply-now"}), 0u);

    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "1 aktive Monitor(e) erkannt",
        "Topologie 'extend' erfolgreich gesetzt",
        "Auflösung für " + WINE_MONITOR + " auf " + std::to_string(original_.width) + "x" +
            std::to_string(original_.height) + " gesetzt",
    };
    EXPECT_EQ(home.log_messages(), expected);
    EXPECT_EQ(read_bytes(home.config_file()), stored);
    EXPECT_EQ(desktop_size(), original_);
}

// Wine's SetDisplayConfig returns 0 and changes nothing; what is read back afterwards shows it.
TEST_F(ApplyRun, AJointChangeThatReportsSuccessWithoutTakingEffectFallsBackAndResizesTheDesktop) {
    ASSERT_NE(original_, (Size{1280, 720}));
    VeyraHome home;
    write_bytes(home.config_file(), config_with_monitor(WINE_MONITOR, {1280, 720}));
    ASSERT_EQ(home.run({L"--apply-now"}), 0u);

    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "1 aktive Monitor(e) erkannt",
        "Topologie 'extend' erfolgreich gesetzt",
        "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + WINE_MONITOR + " läuft mit " +
            std::to_string(original_.width) + "x" + std::to_string(original_.height) +
            " statt 1280x720, falle auf ChangeDisplaySettingsExW zurück",
        "Auflösung für " + WINE_MONITOR + " auf 1280x720 gesetzt",
    };
    EXPECT_EQ(home.log_messages(), expected);
    EXPECT_EQ(desktop_size(), (Size{1280, 720}));
}

TEST_F(ApplyRun, WhenTheJointChangeFailsThePerMonitorFallbackResizesTheDesktop) {
    ASSERT_NE(original_, (Size{1024, 768}));
    VeyraHome home;
    write_bytes(home.config_file(), config_with_monitor(WINE_MONITOR, {1024, 768}));
    ChildProcess veyra = home.start({L"--apply-now"}, {}, std::nullopt, program_folder() / "veyra_failing_joint.exe");
    ASSERT_EQ(veyra.wait_for_exit(RUN_TIMEOUT_MS), 0u);

    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "1 aktive Monitor(e) erkannt",
        "Topologie 'extend' erfolgreich gesetzt",
        "SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31, falle pro Monitor auf "
        "ChangeDisplaySettingsExW zurück",
        "Auflösung für " + WINE_MONITOR + " auf 1024x768 gesetzt",
    };
    EXPECT_EQ(home.log_messages(), expected);
    EXPECT_EQ(desktop_size(), (Size{1024, 768}));
}

// Two monitors that show one source, each configured with its own size, in the build whose
// display is the scripted model of such a clone group, whose joint change takes the later size:
// the run's lines reach the log, only the size the shared source runs at in the end is reported
// as set, and the other monitor says what it runs at. The other routes (a joint change that takes
// nothing or fails) are the Windows lane's, tests/win/apply_test.cpp.
TEST(CloneGroupRun, OnlyTheSizeTheSharedSourceRunsAtIsReportedSet) {
    namespace group = clone_group;
    const std::string config =
        "[config]\nmode = \"clone\"\nsetonstart = 1\nsetonchange = 1\n\n"
        "[[monitors]]\ndeviceid = '" +
        group::FIRST_ID +
        "'\nsetonstart = 1\nsetonchange = 1\nwidth = 1024\nheight = 768\n\n"
        "[[monitors]]\ndeviceid = '" +
        group::SECOND_ID + "'\nsetonstart = 1\nsetonchange = 1\nwidth = 800\nheight = 600\n";
    VeyraHome home;
    write_bytes(home.config_file(), config);
    const std::filesystem::path state = home.appdata() / "display.txt";
    ChildProcess veyra = home.start({L"--apply-now"}, {{L"VEYRA_DISPLAY_STATE", state.wstring()}}, std::nullopt,
                                    program_folder() / "veyra_clone_group.exe");
    ASSERT_EQ(veyra.wait_for_exit(RUN_TIMEOUT_MS), 0u);

    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "2 aktive Monitor(e) erkannt",
        "Topologie 'clone' erfolgreich gesetzt",
        "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + group::FIRST_ID +
            " läuft mit 800x600 statt 1024x768, falle auf ChangeDisplaySettingsExW zurück",
        "Auflösung für " + group::FIRST_ID + " auf 1024x768 gesetzt",
        "Fehler beim Setzen der Auflösung für " + group::SECOND_ID + ": läuft mit 1024x768 statt 800x600",
    };
    EXPECT_EQ(home.log_messages(), expected);
    EXPECT_EQ(read_bytes(state), "1024x768");
    EXPECT_EQ(read_bytes(home.config_file()), config);
}

// What the desktop runs at besides its size.
struct Signal {
    DWORD hz;
    DWORD orientation;
    friend bool operator==(const Signal&, const Signal&) = default;
};

Signal desktop_signal() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EXPECT_TRUE(EnumDisplaySettingsExW(nullptr, ENUM_CURRENT_SETTINGS, &mode, 0));
    return {mode.dmDisplayFrequency, mode.dmDisplayOrientation};
}

// Wine lists only 60 Hz modes, refuses 144 Hz and every rotation but 0 with DISP_CHANGE_BADMODE,
// reports the path at 60/1 Hz and unrotated, and its SetDisplayConfig changes nothing: a rate it
// has is a success, anything else is read back and then refused by the per-monitor call, and
// the desktop stays as it was.
TEST_F(ApplyRun, RefreshAndRotationAreLoggedAsTheDesktopThenRuns) {
    ASSERT_EQ(desktop_signal(), (Signal{60, DMDO_DEFAULT}));
    const std::string size = std::to_string(original_.width) + "x" + std::to_string(original_.height);
    const std::string portrait = std::to_string(original_.height) + "x" + std::to_string(original_.width);
    const std::string read_back =
        "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + WINE_MONITOR + " läuft mit ";
    const std::string failed =
        "Fehler beim Setzen der Auflösung für " + WINE_MONITOR + ": ChangeDisplaySettingsExW für \\\\.\\DISPLAY1 auf ";
    struct Case {
        const char* what;
        Size size;
        std::string keys;
        std::vector<std::string> lines;  // after the topology line
    };
    const Case cases[] = {
        {"refresh = 60",
         original_,
         "refresh = 60\n",
         {"Auflösung für " + WINE_MONITOR + " auf " + size + " @ 60 Hz gesetzt"}},
        {"refresh = 144",
         original_,
         "refresh = 144\n",
         {read_back + size + " @ 60 Hz statt " + size + " @ 144 Hz, falle auf ChangeDisplaySettingsExW zurück",
          failed + size + " @ 144 Hz fehlgeschlagen: DISP_CHANGE(-2)"}},
        {"rotation = 90, portrait",
         {original_.height, original_.width},
         "rotation = 90\n",
         {read_back + size + ", 0° statt " + portrait + ", 90°, falle auf ChangeDisplaySettingsExW zurück",
          failed + portrait + ", 90° fehlgeschlagen: DISP_CHANGE(-2)"}},
        {"both",
         original_,
         "refresh = 144\nrotation = 180\n",
         {read_back + size + " @ 60 Hz, 0° statt " + size +
              " @ 144 Hz, 180°, falle auf ChangeDisplaySettingsExW zurück",
          failed + size + " @ 144 Hz, 180° fehlgeschlagen: DISP_CHANGE(-2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VeyraHome home;
        const std::string stored = config_with_monitor(WINE_MONITOR, c.size) + c.keys;
        write_bytes(home.config_file(), stored);
        ASSERT_EQ(home.run({L"--apply-now"}), 0u);

        std::vector<std::string> expected = {"Wende Konfiguration an (Auslöser: Start)", ONE_MONITOR,
                                             "Topologie 'extend' erfolgreich gesetzt"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(home.log_messages(), expected);
        EXPECT_EQ(read_bytes(home.config_file()), stored);
        EXPECT_EQ(desktop_size(), original_);
        EXPECT_EQ(desktop_signal(), (Signal{60, DMDO_DEFAULT}));
    }
}

// --save-current takes what stands and applies nothing; an --apply-now after it sets that layout
// and has nothing to save. Wine reports its one monitor at 60 Hz, unturned, at (0, 0).
TEST_F(ApplyRun, SaveCurrentTakesTheLayoutAndApplyNowSetsItWithoutSaving) {
    VeyraHome home;
    // A stored size that differs from the desktop's: the capture takes the desktop's.
    write_bytes(home.config_file(), config_with_monitor(WINE_MONITOR, {1024, 768}));
    // With both flags the capture wins.
    ASSERT_EQ(home.run({L"--apply-now", L"--save-current"}), 0u);

    const std::string saved = config_with_monitor(WINE_MONITOR, original_) +
                              "refresh = 60\nrotation = 0\n"
                              "\n[[layouts]]\nsetonstart = 1\nsetonchange = 1\nprimary = '" +
                              WINE_MONITOR +
                              "'\n"
                              "\n[[layouts.positions]]\ndeviceid = '" +
                              WINE_MONITOR + "'\nx = 0\ny = 0\n";
    EXPECT_EQ(read_bytes(home.config_file()), saved);
    EXPECT_EQ(home.log_messages(), std::vector<std::string>{"Aktuelle Anordnung von 1 Monitor(e) übernommen"});
    EXPECT_EQ(desktop_size(), original_);

    ASSERT_EQ(home.run({L"--apply-now"}), 0u);
    const std::vector<std::string> applied = {
        "Aktuelle Anordnung von 1 Monitor(e) übernommen",
        "Wende Konfiguration an (Auslöser: Start)",
        ONE_MONITOR,
        "Topologie 'extend' erfolgreich gesetzt",
        "Auflösung für " + WINE_MONITOR + " auf " + size_text(original_) + " @ 60 Hz, 0° gesetzt",
        "Anordnung für 1 Monitor(e) gesetzt, Hauptbildschirm " + WINE_MONITOR,
    };
    EXPECT_EQ(home.log_messages(), applied);
    EXPECT_EQ(read_bytes(home.config_file()), saved);
    EXPECT_EQ(backups_in(home.data_folder(), "config.").size(), 1u);  // config.toml alone
}

// Wine knows neither the scaling nor the HDR reads: each key gets its error line, with Wine's
// code, after the resolution's, and the run is otherwise the one without the keys. A capture
// cannot read them either and leaves both keys as they are, without a line of its own.
TEST_F(ApplyRun, ScaleAndHdrUnderWineGiveTheirErrorLinesAndACaptureKeepsBoth) {
    VeyraHome home;
    const std::string keys = "scale = 150\nhdr = 1\n";
    write_bytes(home.config_file(), config_with_monitor(WINE_MONITOR, original_) + keys);
    ASSERT_EQ(home.run({L"--apply-now"}), 0u);

    const std::vector<std::string> messages = home.log_messages();
    ASSERT_EQ(messages.size(), 6u) << ::testing::PrintToString(messages);
    const std::vector<std::string> without_keys = {
        "Wende Konfiguration an (Auslöser: Start)", ONE_MONITOR, "Topologie 'extend' erfolgreich gesetzt",
        "Auflösung für " + WINE_MONITOR + " auf " + size_text(original_) + " gesetzt"};
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 4), without_keys);
    const std::string invalid_parameter = " (0x80070057)";
    const std::pair<std::string, std::string> failed[] = {
        {messages[4], "Fehler beim Setzen der Skalierung für " + WINE_MONITOR +
                          ": DisplayConfigGetDeviceInfo (DpiScale) fehlgeschlagen: "},
        {messages[5], "Fehler beim Setzen von HDR für " + WINE_MONITOR +
                          ": DisplayConfigGetDeviceInfo (AdvancedColorInfo) fehlgeschlagen: "}};
    for (const auto& [line, beginning] : failed) {
        EXPECT_EQ(line.rfind(beginning, 0), 0u) << line;
        EXPECT_TRUE(line.size() > beginning.size() + invalid_parameter.size() &&
                    line.compare(line.size() - invalid_parameter.size(), std::string::npos, invalid_parameter) == 0)
            << line;
    }
    EXPECT_EQ(desktop_size(), original_);

    ASSERT_EQ(home.run({L"--save-current"}), 0u);
    EXPECT_EQ(read_bytes(home.config_file()),
              config_with_monitor(WINE_MONITOR, original_) + "refresh = 60\nrotation = 0\n" + keys +
                  "\n[[layouts]]\nsetonstart = 1\nsetonchange = 1\nprimary = '" + WINE_MONITOR +
                  "'\n"
                  "\n[[layouts.positions]]\ndeviceid = '" +
                  WINE_MONITOR + "'\nx = 0\ny = 0\n");
    const std::vector<std::string> after = home.log_messages();
    EXPECT_EQ(std::vector<std::string>(after.begin() + 6, after.end()),
              std::vector<std::string>{"Aktuelle Anordnung von 1 Monitor(e) übernommen"});
}

// A capture whose save fails says so, and no line says that the layout was taken.
TEST_F(ApplyRun, SaveCurrentOntoAReadOnlyFileSaysThatItCouldNotWriteAndNothingElse) {
    VeyraHome home;
    const std::string stored = config_with_monitor(WINE_MONITOR, {1024, 768});
    write_bytes(home.config_file(), stored);
    ASSERT_TRUE(SetFileAttributesW(home.config_file().c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(home.run({L"--save-current"}), 0u);

    const auto messages = home.log_messages();
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind("Konnte config.toml nicht schreiben: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("(os error 5)"), std::string::npos) << messages[0];
    EXPECT_EQ(read_bytes(home.config_file()), stored);
    EXPECT_TRUE(SetFileAttributesW(home.config_file().c_str(), FILE_ATTRIBUTE_NORMAL));
}

}  // namespace
}  // namespace veyra::tests
