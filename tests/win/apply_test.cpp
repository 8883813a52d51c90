// The apply pipeline against the scripted display interface: what it merges, saves, gates,
// sends to Windows and reports.
#include "apply/apply_win.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "config/config_file.hpp"
#include "config/config_format.hpp"
#include "apply/change_win.hpp"
#include "apply/wanted_state.hpp"
#include "display/topology_win.hpp"
#include "log_capture.hpp"
#include "monitor_fixture.hpp"
#include "scripted_display_api.hpp"
#include "test_files.hpp"

namespace veyra {
namespace {

using tests::DisplayCall;
using tests::DisplayFunction;
using tests::ScriptedDisplayApi;

using tests::device_id;
using tests::device_path;
using tests::gdi_name;

// The flags each SetDisplayConfig call must carry, in Windows' names.
constexpr UINT32 CLONE_FLAGS = SDC_APPLY | SDC_TOPOLOGY_CLONE;
// Neither topology value holds SDC_USE_SUPPLIED_DISPLAY_CONFIG. The helpers below rely on that to
// tell a topology switch from a joint change.
constexpr UINT32 EXTEND_FLAGS = SDC_APPLY | SDC_TOPOLOGY_EXTEND;
// SDC_ALLOW_CHANGES lets Windows adjust the supplied modes, so success does not prove that the
// wanted size took effect. That is why the pipeline reads the sizes back after a joint change.
constexpr UINT32 JOINT_FLAGS = SDC_USE_SUPPLIED_DISPLAY_CONFIG | SDC_APPLY | SDC_ALLOW_CHANGES;

// With both flags at their default of 1 an entry passes every trigger. It then also equals the
// standard entry that the pipeline stores for a new monitor, apart from the id and size.
MonitorConfig entry(const std::string& id, std::uint32_t width, std::uint32_t height, std::uint8_t setonstart = 1,
                    std::uint8_t setonchange = 1) {
    return MonitorConfig{id, setonstart, setonchange, width, height};
}

// Holds for targets with a size alone. Where refresh or rotation is configured the text goes on
// with, for example, " @ 144 Hz, 90°", and the rows spell it out.
std::string set_line(const std::string& id, int width, int height) {
    return "Auflösung für " + id + " auf " + std::to_string(width) + "x" + std::to_string(height) + " gesetzt";
}

// The size found comes first, the configured one second. This line only announces the fallback;
// the outcome of the same target follows in a line of its own.
std::string read_back_line(const std::string& id, int width, int height, int configured_width, int configured_height) {
    return "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + id + " läuft mit " +
           std::to_string(width) + "x" + std::to_string(height) + " statt " + std::to_string(configured_width) + "x" +
           std::to_string(configured_height) + ", falle auf ChangeDisplaySettingsExW zurück";
}

// A joint change that reports success but leaves the source mode of this path as it is now.
void keep_source_mode(ScriptedDisplayApi& display, std::size_t path) {
    // The mode is copied when this helper is called, so the monitors must be added first; an
    // unknown path makes at() throw. The copy is put back by index each time a supplied
    // configuration is applied.
    const UINT32 index = display.paths.at(path).sourceInfo.modeInfoIdx;
    display.adjust_applied_config = [index, old = display.modes.at(index)](auto&, auto& modes) { modes[index] = old; };
}

// Each test gets a fresh fixture. Tests that loop over rows build their own ScriptedDisplayApi per
// row and clear log_, since the log would otherwise carry lines over from the row before.
class ApplyPipeline : public ::testing::Test {
protected:
    std::vector<std::string> log() const { return log_.messages(); }

    // The callback records the wait instead of sleeping, so tests that go through here lose no
    // time. Noting the number of calls made so far lets a test check where in the sequence the
    // wait falls, not just how long it is.
    void apply(ApplyTrigger trigger) {
        apply_config(stored_, config_path_, trigger, display_, [this](unsigned milliseconds) {
            sleeps_.push_back({milliseconds, display_.calls().size()});
        });
    }

    // A call without the supplied-configuration flag is a topology switch; the joint resolution
    // change always carries that flag and is left out.
    std::vector<DisplayCall> topology_calls() const {
        std::vector<DisplayCall> calls;
        for (const DisplayCall& call : display_.calls_to(DisplayFunction::SetDisplayConfig)) {
            if ((call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) == 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    struct Sleep {
        unsigned milliseconds;
        std::size_t after_calls;  // how many display calls had been made
    };

    tests::LogCapture log_;
    tests::TempDir dir_;
    // Built from dir_, which therefore has to be declared before it. No fixture member creates the
    // "veyra" folder; the first save has to do that, and tests use the absence of the file as
    // proof that nothing was saved.
    std::string config_path_ = tests::utf8(dir_ / "veyra" / "config.toml");
    ScriptedDisplayApi display_;
    StoredConfig stored_;
    // Refers into stored_, so it must be declared after it. Assigning a whole StoredConfig to
    // stored_ changes what this name shows as well.
    Config& config_ = stored_.config;
    std::vector<Sleep> sleeps_;
};

// Starts from a default configuration without monitors: mode extend, with the Start gate open.
// Both monitors are therefore new, get an entry with their current size, and are then targets in
// the same run.
TEST_F(ApplyPipeline, AFirstRunAddsAndSavesTheMonitorsThenSetsTopologyAndResolutions) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    display_.add_monitor(device_path(2), gdi_name(2), 1280, 1024);
    apply(ApplyTrigger::Start);

    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "2 aktive Monitor(e) erkannt",
        "Neuer Monitor erkannt: " + device_id(1) + " (1920x1080) - füge Standard-Eintrag hinzu",
        "Neuer Monitor erkannt: " + device_id(2) + " (1280x1024) - füge Standard-Eintrag hinzu",
        "Topologie 'extend' erfolgreich gesetzt",
        set_line(device_id(1), 1920, 1080),
        set_line(device_id(2), 1280, 1024),
    };
    EXPECT_EQ(log(), expected);

    const Config stored{GlobalConfig{}, {entry(device_id(1), 1920, 1080), entry(device_id(2), 1280, 1024)}};
    EXPECT_EQ(config_, stored);
    // Read back from disk, the file must give the same configuration as the one in memory, so the
    // save came after both entries had been added.
    EXPECT_EQ(load_config(config_path_).config, stored);

    // Two detections around the topology switch, then one more query for the resolution step,
    // whose path search asks the target names again for every target, and after the joint
    // change the same once more to read the sizes back.
    const std::vector<std::string> detection = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig",
                                                "DisplayConfigGetDeviceInfo",  "DisplayConfigGetDeviceInfo",
                                                "EnumDisplaySettingsExW",      "DisplayConfigGetDeviceInfo",
                                                "DisplayConfigGetDeviceInfo",  "EnumDisplaySettingsExW"};
    // One detection is eight calls here: two for the query, then three per monitor, namely two
    // device infos and the current mode.
    std::vector<std::string> calls = detection;
    calls.push_back("SetDisplayConfig");
    calls.insert(calls.end(), detection.begin(), detection.end());
    // Three names for two targets: the search for monitor 1 ends at the first path, the one for
    // monitor 2 passes the first and ends at the second, 1 + 2 = 3.
    const std::vector<std::string> query_and_search = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig",
                                                       "DisplayConfigGetDeviceInfo", "DisplayConfigGetDeviceInfo",
                                                       "DisplayConfigGetDeviceInfo"};
    calls.insert(calls.end(), query_and_search.begin(), query_and_search.end());
    calls.push_back("SetDisplayConfig");
    calls.insert(calls.end(), query_and_search.begin(), query_and_search.end());
    EXPECT_EQ(display_.function_names(), calls);

    ASSERT_EQ(sleeps_.size(), 1u);
    EXPECT_EQ(sleeps_[0].milliseconds, 500u);
    // Eight detection calls and the switch make nine. A wait before the switch would have seen 8,
    // one after the second detection 17.
    EXPECT_EQ(sleeps_[0].after_calls, detection.size() + 1);  // right after the topology switch
    ASSERT_EQ(topology_calls().size(), 1u);
    EXPECT_EQ(topology_calls()[0].flags, EXTEND_FLAGS);
}

// Each row gives the two global flags, the two flags of the monitor's entry, and which of the two
// steps must run. The gates are independent: the global flags decide about the topology, the
// entry's flags about its resolution.
TEST_F(ApplyPipeline, TheTriggerAndTheFlagsDecideTopologySwitchAndTargets) {
    struct Case {
        ApplyTrigger trigger;
        std::uint8_t global_start, global_change;
        std::uint8_t monitor_start, monitor_change;
        bool topology;
        bool target;
    };
    // A flag opens its gate only with the value 1: the 2 under Start and the 255 under Change both
    // leave the topology alone. Manual ignores the flags, whether they are 0 or numbers such as 3
    // to 6.
    const Case cases[] = {
        {ApplyTrigger::Start, 1, 0, 1, 0, true, true},   {ApplyTrigger::Start, 0, 1, 0, 1, false, false},
        {ApplyTrigger::Start, 2, 1, 1, 1, false, true},  // a closed global gate leaves resolutions alone
        {ApplyTrigger::Change, 0, 1, 1, 0, true, false}, {ApplyTrigger::Change, 1, 255, 0, 1, false, true},
        {ApplyTrigger::Manual, 0, 0, 0, 0, true, true},  {ApplyTrigger::Manual, 3, 4, 5, 6, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(trigger_display_text(c.trigger)) + " global " + std::to_string(c.global_start) + "/" +
                     std::to_string(c.global_change) + " monitor " + std::to_string(c.monitor_start) + "/" +
                     std::to_string(c.monitor_change));
        ScriptedDisplayApi display;
        display.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
        // The entry wants 800x600 while the monitor runs at 1920x1080, and the monitor is already
        // known. No merge line or save gets in between, so the last log line tells whether the
        // target was set.
        StoredConfig config{Config{GlobalConfig{"clone", c.global_start, c.global_change},
                                   {entry(device_id(1), 800, 600, c.monitor_start, c.monitor_change)}},
                            std::nullopt, std::nullopt};
        std::vector<unsigned> sleeps;
        log_.clear();
        apply_config(config, config_path_, c.trigger, display, [&](unsigned ms) { sleeps.push_back(ms); });

        const auto lines = log();
        const bool switched =
            std::find(lines.begin(), lines.end(), "Topologie 'clone' erfolgreich gesetzt") != lines.end();
        EXPECT_EQ(switched, c.topology);
        // The wait belongs to the switch: one of 500 ms when the topology is switched, none when
        // its gate is closed, even if a resolution is set afterwards.
        EXPECT_EQ(sleeps, c.topology ? std::vector<unsigned>{500} : std::vector<unsigned>{});
        // Without a target the last line is the topology line or, with both gates closed, the line
        // with the monitor count.
        EXPECT_EQ(lines.back() == set_line(device_id(1), 800, 600), c.target);
        // The two bools add up to the expected number of calls, from 0 with both gates closed to 2
        // with both open.
        EXPECT_EQ(display.calls_to(DisplayFunction::SetDisplayConfig).size(),
                  std::size_t{c.topology} + std::size_t{c.target});
    }
}

// Returns raw ticks, not a time. The scripted display's calls carry a counter that is measured
// against these ticks with the same helper, so both must come from the same clock.
LONGLONG performance_counter() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double milliseconds_between(LONGLONG from, LONGLONG to) {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // Ticks divided by ticks per second, times 1000: at a frequency of 10,000,000 a difference of
    // 5,000,000 gives 500 ms. The conversion to double comes first, because integer division would
    // drop the fractions.
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Checks the lower bound only, since a sleeping thread may be woken late. A wait that ended a
// fraction of a millisecond early would fail here, as the comparison is made in fractions.
TEST(SleepAtLeast, WaitsAtLeastTheTimeAsked) {
    for (const unsigned milliseconds : {1u, 17u, 500u}) {
        const LONGLONG start = performance_counter();
        sleep_at_least(milliseconds);
        EXPECT_GE(milliseconds_between(start, performance_counter()), milliseconds);
    }
}

// With its own default sleep, the pipeline waits right after the topology switch, whatever the
// switch returned, and not at all when the gate keeps the switch closed.
TEST_F(ApplyPipeline, TheDefaultWaitOfAtLeast500MsFollowsEverySwitchAndNothingElse) {
    struct Case {
        const char* what;
        std::uint8_t setonstart;
        LONG switch_result;
    };
    const Case cases[] = {
        {"the switch succeeds", 1, ERROR_SUCCESS},
        {"the switch fails", 1, ERROR_GEN_FAILURE},
        {"the gate is closed", 0, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplayApi display;
        display.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
        // Only the topology switch gets the row's result; the joint change succeeds in every row.
        // The failing row thus shows that the wait depends on the switch having been tried, not on
        // its success.
        display.set_display_config_result = [&](const DisplayCall& call) {
            return (call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) == 0 ? c.switch_result : LONG{ERROR_SUCCESS};
        };
        StoredConfig config{Config{GlobalConfig{"extend", c.setonstart, 1}, {entry(device_id(1), 1920, 1080)}},
                            std::nullopt, std::nullopt};

        const LONGLONG start = performance_counter();
        // Without a fifth argument the pipeline uses its real wait, so each of the two rows with
        // an open gate takes at least half a second.
        apply_config(config, config_path_, ApplyTrigger::Start, display);
        const double run = milliseconds_between(start, performance_counter());

        const std::vector<DisplayCall>& calls = display.calls();
        const auto topology = std::find_if(calls.begin(), calls.end(), [](const DisplayCall& call) {
            return call.function == DisplayFunction::SetDisplayConfig &&
                   (call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) == 0;
        });
        // With the gate closed there is no switch to measure from. The whole run staying under 500
        // ms shows that the wait did not happen elsewhere; this is the one upper bound on time in
        // these tests.
        if (c.setonstart != 1) {
            EXPECT_EQ(topology, calls.end());
            EXPECT_LT(run, 500.0);
            continue;
        }
        ASSERT_NE(topology, calls.end());
        // The next call has to exist before its counter is read, since the iterator would
        // otherwise point past the end.
        ASSERT_NE(topology + 1, calls.end());
        // Measured from the switch to the very next display call, so the wait must lie between the
        // two and not somewhere later in the run.
        EXPECT_GE(milliseconds_between(topology->counter, (topology + 1)->counter), 500.0);
    }
}

// The first detection serves the merge, the second, after the switch, the targets.
TEST_F(ApplyPipeline, AMonitorThatComesOrGoesWithTheSwitchIsNeitherMergedNorATarget) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    display_.add_monitor(device_path(2), gdi_name(2), 1280, 1024);
    // Both stored sizes differ from the current ones, so a target that was wrongly kept or dropped
    // shows up in the log and in the joint change.
    config_.monitors = {entry(device_id(1), 1024, 768), entry(device_id(2), 800, 600)};
    // Changes the model in the middle of the switch, as Windows may when the topology changes. The
    // joint change that follows passes through the same function and must not alter the paths
    // again.
    display_.set_display_config_result = [this](const DisplayCall& call) {
        if ((call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) == 0) {
            // Only the path is removed. The mode records stay where they are, so the index held by
            // monitor 1's path remains valid.
            display_.paths.erase(display_.paths.begin() + 1);              // monitor 2 goes
            display_.add_monitor(device_path(3), gdi_name(3), 1600, 900);  // monitor 3 comes
        }
        return LONG{ERROR_SUCCESS};
    };
    const Config before = config_;
    apply(ApplyTrigger::Start);

    // The count of 2 comes from the first detection. Monitor 2 has an entry but is gone by the
    // second, so it gets neither a result nor an error line; monitor 3 gets no line for a new
    // monitor, because the merge was over.
    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "2 aktive Monitor(e) erkannt",
        "Topologie 'extend' erfolgreich gesetzt",
        set_line(device_id(1), 1024, 768),
    };
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(config_, before);
    EXPECT_FALSE(std::filesystem::exists(config_path_));

    // The joint change holds the paths of monitors 1 and 3, and leaves monitor 3's as it was.
    std::vector<DisplayCall> joints = display_.calls_to(DisplayFunction::SetDisplayConfig);
    // The first call is the switch and the second the joint change, hence the index 1 below.
    ASSERT_EQ(joints.size(), 2u);
    const DisplayCall& joint = joints[1];
    ASSERT_EQ(joint.paths.size(), 2u);
    // CENTERED marks a path that was edited as a target. Monitor 3's path still has the scaling it
    // was added with and its width of 1600, although it travels in the same call.
    EXPECT_EQ(joint.paths[0].targetInfo.scaling, DISPLAYCONFIG_SCALING_CENTERED);
    EXPECT_EQ(joint.paths[1].targetInfo.scaling, DISPLAYCONFIG_SCALING_IDENTITY);
    EXPECT_EQ(joint.modes.at(joint.paths[1].sourceInfo.modeInfoIdx).sourceMode.width, 1600u);
    EXPECT_EQ(display_.current_width(gdi_name(3)), 1600u);
}

TEST_F(ApplyPipeline, KnownMonitorsAreMatchedIgnoringAsciiCaseAndNeverOverwritten) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    std::string stored_id = device_id(1);
    // tolower is undefined for negative values other than EOF, which a plain char can hold, so the
    // character goes through unsigned char first.
    std::transform(stored_id.begin(), stored_id.end(), stored_id.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    // The first of two entries for one monitor is used, the stored size wins over the detected.
    config_.monitors = {entry(stored_id, 800, 600), entry(device_id(1), 1024, 768)};
    const Config before = config_;
    apply(ApplyTrigger::Start);

    EXPECT_EQ(config_, before);
    EXPECT_FALSE(std::filesystem::exists(config_path_));  // nothing new, nothing saved
    // The log carries the id as detected, not the lower-case one from the entry.
    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)", "1 aktive Monitor(e) erkannt",
        "Topologie 'extend' erfolgreich gesetzt", set_line(device_id(1), 800, 600),  // the detected spelling
    };
    EXPECT_EQ(log(), expected);
}

// The same device path under two GDI names stands for one monitor on two paths. The entry added
// for the first path has to count as known when the second is reached.
TEST_F(ApplyPipeline, TwoPathsOfOneUnknownMonitorAddOneEntry) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    display_.add_monitor(device_path(1), gdi_name(2), 1920, 1080);
    apply(ApplyTrigger::Start);
    const auto lines = log();
    // rfind with position 0 finds the text only at the start of the line, so this counts the lines
    // that begin with it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("Neuer Monitor erkannt: ", 0) == 0; }),
              1);
    ASSERT_EQ(config_.monitors.size(), 1u);
}

TEST_F(ApplyPipeline, ANewMonitorWithoutReadableModeIsStoredAsZeroByZero) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    // Makes reading the current mode fail for this display, so the detection has no size to offer.
    // The monitor still gets an entry, with both flags at 1 and a size of 0x0.
    display_.fail_current_mode(gdi_name(1));
    apply(ApplyTrigger::Change);
    ASSERT_EQ(config_.monitors.size(), 1u);
    EXPECT_EQ(config_.monitors[0], entry(device_id(1), 0, 0));
    // The third line, after the trigger and the monitor count, is the first that the merge can
    // write.
    EXPECT_EQ(log()[2], "Neuer Monitor erkannt: " + device_id(1) + " (0x0) - füge Standard-Eintrag hinzu");
}

TEST_F(ApplyPipeline, EntriesStayInMemoryWhenSavingFails) {
    // A plain file takes the name of the folder, so the folder cannot be created and the save must
    // fail.
    tests::write_bytes(dir_ / "veyra", "a file where the data folder belongs");
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    apply(ApplyTrigger::Start);
    ASSERT_EQ(config_.monitors.size(), 1u);
    const auto lines = log();
    ASSERT_GE(lines.size(), 4u);
    // Trigger, count and new monitor come first, so the save error is the fourth line. The size
    // check above keeps the index in range.
    EXPECT_EQ(lines[3].rfind("Konnte Konfigurationsverzeichnis ", 0), 0u) << lines[3];

    // A later run on the same object does not see the monitor as new again.
    log_.clear();
    // The entry from the failed run is still in stored_, so the topology line follows the count
    // directly, with no line for a new monitor between them.
    apply(ApplyTrigger::Change);
    EXPECT_EQ(config_.monitors.size(), 1u);
    EXPECT_EQ(log()[1], "1 aktive Monitor(e) erkannt");
    EXPECT_EQ(log()[2], "Topologie 'extend' erfolgreich gesetzt");
}

TEST_F(ApplyPipeline, AFileEditedWhileRunningIsKeptBesideItWhenANewMonitorIsSaved) {
    // A tray run: config.toml loaded at start, edited by the user afterwards, and then a monitor
    // that was never seen arrives before "Jetzt anwenden" reloads the edit.
    std::filesystem::create_directories(dir_ / "veyra");
    const Config at_start{GlobalConfig{}, {entry(device_id(1), 1920, 1080)}};
    tests::write_bytes(config_path_, render_config(at_start).value());
    // The load has to come before the edit. The run then holds the configuration as it was at the
    // start, and the save must notice that the file on disk has changed since.
    stored_ = load_config(config_path_);
    ASSERT_EQ(config_, at_start);
    // Differs from the loaded configuration in mode and size, so the final check can tell which of
    // the two was written: extend and 1920x1080 come from memory, clone and 1280x720 from the
    // edit.
    const std::string edited =
        render_config(Config{GlobalConfig{"clone", 1, 1}, {entry(device_id(1), 1280, 720)}}).value();
    tests::write_bytes(config_path_, edited);

    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    // Monitor 2 has no entry in either version. Only a new monitor makes the pipeline save, so
    // without it the edited file would stay untouched.
    display_.add_monitor(device_path(2), gdi_name(2), 1024, 768);
    log_.clear();
    apply(ApplyTrigger::Change);

    // The edit survives byte for byte as a kept copy, named in the log; config.toml now holds
    // what was applied: the configuration in memory with the new monitor.
    const auto lines = log();
    ASSERT_GE(lines.size(), 4u);
    const std::string kept_prefix = "Außerhalb von veyra geänderte config.toml gesichert als ";
    // The line about the kept copy stands after the one for the new monitor, where the failing
    // save writes its error in the test above.
    ASSERT_EQ(lines[3].rfind(kept_prefix, 0), 0u) << lines[3];
    // The rest of the line is the path in UTF-8. u8path decodes it as such, whereas a plain path
    // from a narrow string would use the code page on Windows.
    const std::filesystem::path copy = std::filesystem::u8path(lines[3].substr(kept_prefix.size()));
    EXPECT_EQ(copy.parent_path(), dir_ / "veyra");
    EXPECT_EQ(copy.filename().string().rfind("config.extern-", 0), 0u);
    // Compared as bytes and not as a loaded configuration, so a copy that had been parsed and
    // written anew would fail on any difference in its text.
    EXPECT_EQ(tests::read_bytes(copy), edited);
    EXPECT_EQ(load_config(config_path_).config,
              (Config{GlobalConfig{}, {entry(device_id(1), 1920, 1080), entry(device_id(2), 1024, 768)}}));

    // What veyra wrote itself is replaced without another copy on the next save.
    display_.add_monitor(device_path(3), gdi_name(3), 800, 600);
    log_.clear();
    apply(ApplyTrigger::Change);
    std::size_t copies = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir_ / "veyra")) {
        // Counts the files in the folder whose name begins like a kept copy; config.toml itself
        // does not match.
        copies += file.path().filename().string().rfind("config.extern-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(copies, 1u);
    EXPECT_EQ(load_config(config_path_).config.monitors.size(), 3u);
}

TEST_F(ApplyPipeline, NoActiveMonitorStillEvaluatesTheTopologyGateAndQueriesOnce) {
    apply(ApplyTrigger::Start);
    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "0 aktive Monitor(e) erkannt",
        "Topologie 'extend' erfolgreich gesetzt",
    };
    EXPECT_EQ(log(), expected);
    EXPECT_TRUE(config_.monitors.empty());
    EXPECT_FALSE(std::filesystem::exists(config_path_));
    // One query for each of the two detections and one for the resolution step. With no target
    // there is no joint change, and so no fourth query to read anything back.
    EXPECT_EQ(display_.calls_to(DisplayFunction::QueryDisplayConfig).size(), 3u);
}

// The resolution step on its own, for the outcomes it reports.
class Resolutions : public ApplyPipeline {
protected:
    // Skips merge, gates, topology switch and wait, so the log holds the lines of this step alone.
    // Layout and settings stay at their defaults, and the calls are those for the modes.
    void set(const std::vector<WantedMode>& modes) { set_wanted_state(display_, WantedState{modes}); }
    // Compares the flags exactly, so a call with one flag too many or too few is not counted and
    // the size check in the test fails.
    std::vector<DisplayCall> joint_calls() const {
        std::vector<DisplayCall> calls;
        for (const DisplayCall& call : display_.calls_to(DisplayFunction::SetDisplayConfig)) {
            if (call.flags == JOINT_FLAGS) {
                calls.push_back(call);
            }
        }
        return calls;
    }
};

// The joint change must hand over every path and mode that was queried, with changes only where a
// target asks for them. The targets are given as 3, then 1, against the order of the paths, and
// monitor 2 is left out.
TEST_F(Resolutions, TheJointChangeCarriesTheWholeEditedSnapshot) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    display_.add_monitor(device_path(2), gdi_name(2), 1280, 1024);
    display_.add_monitor(device_path(3), gdi_name(3), 1024, 768);
    // Copied before the change, because the model's own records hold the new sizes once the call
    // has been applied.
    const auto paths_before = display_.paths;
    const auto modes_before = display_.modes;
    set({{device_id(3), {800, 600}}, {device_id(1), {0, 0}}});

    const auto joints = joint_calls();
    ASSERT_EQ(joints.size(), 1u);
    const DisplayCall& joint = joints[0];
    ASSERT_EQ(joint.path_count, paths_before.size());
    ASSERT_EQ(joint.mode_count, modes_before.size());
    for (std::size_t i = 0; i < paths_before.size(); ++i) {
        // Path 1 belongs to monitor 2, which is no target and must go back byte for byte as it was
        // queried.
        const bool target = i != 1;
        DISPLAYCONFIG_PATH_INFO expected_path = paths_before[i];
        // Found through the path's own index, since the mode list also holds target modes and does
        // not line up with the paths.
        DISPLAYCONFIG_MODE_INFO expected_mode = modes_before[expected_path.sourceInfo.modeInfoIdx];
        if (target) {
            expected_path.targetInfo.scaling = DISPLAYCONFIG_SCALING_CENTERED;
            expected_mode.sourceMode.width = i == 2 ? 800 : 0;  // zero passes through unchecked
            expected_mode.sourceMode.height = i == 2 ? 600 : 0;
        }
        // Comparing whole records also catches a change to a field that no test names, such as the
        // rotation or the target's mode index.
        EXPECT_EQ(std::memcmp(&joint.paths[i], &expected_path, sizeof expected_path), 0) << "path " << i;
        EXPECT_EQ(std::memcmp(&joint.modes[expected_path.sourceInfo.modeInfoIdx], &expected_mode, sizeof expected_mode),
                  0)
            << "source mode of path " << i;
    }
    // The lines follow the order of the target list and not that of the paths. The 0x0 is reported
    // as set because the model takes it and gives it back.
    const std::vector<std::string> expected = {set_line(device_id(3), 800, 600), set_line(device_id(1), 0, 0)};
    EXPECT_EQ(log(), expected);
}

// The final outcome of a target whose change was made but whose monitor runs at another size in
// the end. No fallback follows this line, unlike the one from read_back_line.
std::string other_size_line(const std::string& id, int width, int height, int configured_width, int configured_height) {
    return "Fehler beim Setzen der Auflösung für " + id + ": läuft mit " + std::to_string(width) + "x" +
           std::to_string(height) + " statt " + std::to_string(configured_width) + "x" +
           std::to_string(configured_height);
}

// The two targets of a clone group share one source: whatever route their sizes take, the one
// size that source ends up with is the only one reported as set.
TEST_F(Resolutions, OfACloneGroupWhoseTargetsWantTwoSizesOnlyTheOneInEffectIsReportedSet) {
    struct Case {
        const char* what;
        // Both targets name the same source, so the later one in the list overwrites the earlier
        // one's size in the joint change.
        UINT32 second_width, second_height;  // the first target wants 1024x768
        std::function<void(ScriptedDisplayApi&)> script;
        std::vector<std::string> lines;
        UINT32 width, height;  // what the shared source runs at afterwards
    };
    const std::string fallback_note = ", falle pro Monitor auf ChangeDisplaySettingsExW zurück";
    // Trace of the first row: the shared source gets 1024x768, then 800x600, which stays. Read
    // back, target 1 does not match and sets 1024x768 through the per-monitor call. That takes the
    // size away from target 2, whose earlier success has to become an error. The last read-back
    // makes that visible.
    const Case cases[] = {
        {"the joint change takes the later size; the earlier target falls back and takes the source",
         800,
         600,
         [](ScriptedDisplayApi&) {},
         {read_back_line(device_id(1), 800, 600, 1024, 768), set_line(device_id(1), 1024, 768),
          other_size_line(device_id(2), 1024, 768, 800, 600)},
         1024,
         768},
        {"the same with two sizes of one width",
         1024,
         600,
         [](ScriptedDisplayApi&) {},
         {read_back_line(device_id(1), 1024, 600, 1024, 768), set_line(device_id(1), 1024, 768),
          other_size_line(device_id(2), 1024, 768, 1024, 600)},
         1024,
         768},
        {"the joint change reports success and takes nothing: both fall back, the later one stays",
         800,
         600,
         [](ScriptedDisplayApi& d) {
             // The modes are copied while the script runs, with the monitors already added, and
             // put back after the call. The call reports success and the source still runs at
             // 1920x1080.
             d.adjust_applied_config = [modes = d.modes](auto&, auto& applied_modes) { applied_modes = modes; };
         },
         {read_back_line(device_id(1), 1920, 1080, 1024, 768), read_back_line(device_id(2), 1920, 1080, 800, 600),
          other_size_line(device_id(1), 800, 600, 1024, 768), set_line(device_id(2), 800, 600)},
         800,
         600},
        {"the joint change fails: both fall back, the later one stays",
         800,
         600,
         [](ScriptedDisplayApi& d) {
             // A failed call is not read back, so the note about the fallback is the only line
             // before the two outcomes. Target 2 is changed last and its 800x600 stays.
             d.set_display_config_result = [](const DisplayCall&) { return LONG{ERROR_GEN_FAILURE}; };
         },
         {"SetDisplayConfig (Auflösung+Skalierung, 2 Monitor(e)) fehlgeschlagen: 31" + fallback_note,
          other_size_line(device_id(1), 800, 600, 1024, 768), set_line(device_id(2), 800, 600)},
         800,
         600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplayApi display;
        const std::size_t first = display.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
        // The second path shares the source of the first, so just one GDI name exists, and the
        // checks below ask for that one alone.
        display.add_clone(first, device_path(2));
        c.script(display);
        log_.clear();
        set_wanted_state(display,
                         WantedState{{{device_id(1), {1024, 768}}, {device_id(2), {c.second_width, c.second_height}}}});

        // Both paths lead to one source mode, which the joint change gives the later size.
        const std::vector<DisplayCall> joints = display.calls_to(DisplayFunction::SetDisplayConfig);
        ASSERT_EQ(joints.size(), 1u);
        const DisplayCall& joint = joints[0];
        ASSERT_EQ(joint.paths.size(), 2u);
        // Makes sure that the setup is a real clone group; with two source modes the rest of the
        // test would prove nothing.
        EXPECT_EQ(joint.paths[0].sourceInfo.modeInfoIdx, joint.paths[1].sourceInfo.modeInfoIdx);
        const DISPLAYCONFIG_SOURCE_MODE& asked = joint.modes.at(joint.paths[0].sourceInfo.modeInfoIdx).sourceMode;
        EXPECT_EQ(asked.width, c.second_width);
        EXPECT_EQ(asked.height, c.second_height);

        EXPECT_EQ(log(), c.lines);
        // The model's own state decides whether the one line that reports success told the truth.
        EXPECT_EQ(display.current_width(gdi_name(1)), c.width);
        EXPECT_EQ(display.current_height(gdi_name(1)), c.height);
    }
}

// Both targets differ from what their monitors run at, 640x480 against 1920x1080 and 320x200
// against 1280x1024. Each row breaks one or more steps, and its lines are the complete log: notes
// on the failed step first, then one result for each target in the order of the list.
TEST_F(Resolutions, EachTargetGetsExactlyOneLineWhateverItsOutcome) {
    struct Case {
        const char* what;
        std::function<void(ScriptedDisplayApi&)> script;
        std::vector<std::string> lines;
    };
    const std::string fallback_note = ", falle pro Monitor auf ChangeDisplaySettingsExW zurück";
    const Case cases[] = {
        {"query fails",
         [](ScriptedDisplayApi& d) { d.query_result = ERROR_GEN_FAILURE; },
         {"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)",
          "Fehler beim Setzen der Auflösung für " + device_id(1) + ": QueryDisplayConfig fehlgeschlagen",
          "Fehler beim Setzen der Auflösung für " + device_id(2) + ": QueryDisplayConfig fehlgeschlagen"}},
        {"second monitor not active, first set jointly",
         [](ScriptedDisplayApi& d) { d.paths.pop_back(); },
         {set_line(device_id(1), 640, 480),
          "Fehler beim Setzen der Auflösung für " + device_id(2) + ": Monitor derzeit nicht aktiv/angeschlossen"}},
        {"invalid source mode index: the joint success leaves the error, no fallback",
         [](ScriptedDisplayApi& d) { d.paths[1].sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID; },
         {set_line(device_id(1), 640, 480),
          "Fehler beim Setzen der Auflösung für " + device_id(2) + ": Kein gültiger Source-Mode"}},
        {"source mode index past the end",
         [](ScriptedDisplayApi& d) { d.paths[1].sourceInfo.modeInfoIdx = static_cast<UINT32>(d.modes.size()); },
         {set_line(device_id(1), 640, 480),
          "Fehler beim Setzen der Auflösung für " + device_id(2) + ": Kein gültiger Source-Mode"}},
        {"both source modes of the wrong type: no joint change, the fallback sets both",
         [](ScriptedDisplayApi& d) {
             // The index is valid but leads to a target mode instead of a source mode. Neither
             // target can be prepared, so the joint change is left out without a line, and both
             // still get their size through the per-monitor call.
             d.paths[0].sourceInfo.modeInfoIdx = d.paths[0].targetInfo.modeInfoIdx;
             d.paths[1].sourceInfo.modeInfoIdx = d.paths[1].targetInfo.modeInfoIdx;
         },
         {set_line(device_id(1), 640, 480), set_line(device_id(2), 320, 200)}},
        {"joint change fails, the fallback succeeds for one and fails for the other",
         [](ScriptedDisplayApi& d) {
             d.set_display_config_result = [](const DisplayCall&) { return LONG{ERROR_INVALID_PARAMETER}; };
             // The joint change fails for both; then only DISPLAY2 is refused. An error of one
             // monitor must not stop or colour the result of the other.
             d.change_display_settings_result = [](std::u16string_view device, const DEVMODEW&) {
                 return device == gdi_name(2) ? LONG{DISP_CHANGE_BADMODE} : LONG{DISP_CHANGE_SUCCESSFUL};
             };
         },
         {"SetDisplayConfig (Auflösung+Skalierung, 2 Monitor(e)) fehlgeschlagen: 87" + fallback_note,
          set_line(device_id(1), 640, 480),
          "Fehler beim Setzen der Auflösung für " + device_id(2) +
              ": ChangeDisplaySettingsExW für \\\\.\\DISPLAY2 auf 320x200 fehlgeschlagen: DISP_CHANGE(-2)"}},
        {"a change that needs a restart is a failure",
         [](ScriptedDisplayApi& d) {
             d.set_display_config_result = [](const DisplayCall&) { return LONG{-1}; };
             d.change_display_settings_result = [](std::u16string_view, const DEVMODEW&) {
                 // DISP_CHANGE_RESTART is 1, a positive value and not an error in the sense of the
                 // negative ones. The size is not in effect until a restart, so the pipeline
                 // reports a failure; a check for values below 0 would miss it.
                 return LONG{DISP_CHANGE_RESTART};
             };
         },
         {"SetDisplayConfig (Auflösung+Skalierung, 2 Monitor(e)) fehlgeschlagen: -1" + fallback_note,
          "Fehler beim Setzen der Auflösung für " + device_id(1) +
              ": ChangeDisplaySettingsExW für \\\\.\\DISPLAY1 auf 640x480 fehlgeschlagen: DISP_CHANGE(1)",
          "Fehler beim Setzen der Auflösung für " + device_id(2) +
              ": ChangeDisplaySettingsExW für \\\\.\\DISPLAY2 auf 320x200 fehlgeschlagen: DISP_CHANGE(1)"}},
        {"the current mode cannot be read in the fallback",
         [](ScriptedDisplayApi& d) {
             d.set_display_config_result = [](const DisplayCall&) { return LONG{ERROR_GEN_FAILURE}; };
             // The fallback reads the current mode before it changes the size. Without that read
             // DISPLAY1 gets no change at all, while DISPLAY2 goes on as usual.
             d.fail_current_mode(gdi_name(1));
         },
         {"SetDisplayConfig (Auflösung+Skalierung, 2 Monitor(e)) fehlgeschlagen: 31" + fallback_note,
          "Fehler beim Setzen der Auflösung für " + device_id(1) +
              ": EnumDisplaySettingsExW fehlgeschlagen für \\\\.\\DISPLAY1",
          set_line(device_id(2), 320, 200)}},
        {"no source name in the fallback: no result for a prepared target, the error stays for another",
         [](ScriptedDisplayApi& d) {
             d.set_display_config_result = [](const DisplayCall&) { return LONG{ERROR_GEN_FAILURE}; };
             // Only monitor 1 is prepared for the joint change, hence the count of 1 in the
             // expected line. Monitor 2 already has its error and keeps it when the fallback
             // cannot name its source; monitor 1 has no result yet and gets the line that says so.
             d.paths[1].sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
             d.fail_source_name(0, ERROR_INVALID_PARAMETER);
             d.fail_source_name(1, ERROR_INVALID_PARAMETER);
         },
         {"SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31" + fallback_note,
          "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87",
          "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87",
          "Kein Ergebnis für " + device_id(1) + " erhalten",
          "Fehler beim Setzen der Auflösung für " + device_id(2) + ": Kein gültiger Source-Mode"}},
        {"the joint change reports success and takes neither size: both fall back, one fails",
         [](ScriptedDisplayApi& d) {
             // Puts back both paths and modes as they were when the script ran, so the call
             // succeeds without any effect. Both targets then take the fallback, and DISPLAY2 is
             // refused there.
             d.adjust_applied_config = [paths = d.paths, modes = d.modes](auto& applied_paths, auto& applied_modes) {
                 applied_paths = paths;
                 applied_modes = modes;
             };
             d.change_display_settings_result = [](std::u16string_view device, const DEVMODEW&) {
                 return device == gdi_name(2) ? LONG{DISP_CHANGE_BADMODE} : LONG{DISP_CHANGE_SUCCESSFUL};
             };
         },
         {read_back_line(device_id(1), 1920, 1080, 640, 480), read_back_line(device_id(2), 1280, 1024, 320, 200),
          set_line(device_id(1), 640, 480),
          "Fehler beim Setzen der Auflösung für " + device_id(2) +
              ": ChangeDisplaySettingsExW für \\\\.\\DISPLAY2 auf 320x200 fehlgeschlagen: DISP_CHANGE(-2)"}},
        {"the read-back query fails: the joint call's outcomes stand",
         [](ScriptedDisplayApi& d) {
             // Monitor 2 in fact keeps its old size. Since the read-back fails, nothing
             // contradicts the successful call, and the line reports the size as set.
             keep_source_mode(d, 1);
             d.set_display_config_result = [&d](const DisplayCall&) {
                 // Switched on inside the call: the query before the change has to succeed, and
                 // the one after it has to fail. Set in the script directly, it would turn this
                 // row into the first one.
                 d.query_result = ERROR_GEN_FAILURE;
                 return LONG{ERROR_SUCCESS};
             };
         },
         {"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)", set_line(device_id(1), 640, 480),
          set_line(device_id(2), 320, 200)}},
        {"read back without a valid source mode, or without the path: nothing shows another size",
         [](ScriptedDisplayApi& d) {
             // The read-back finds no size for either monitor, one for lack of a valid index, the
             // other for lack of its path. A result is taken back only when another size is
             // actually seen, so both lines report success although the old modes are in place.
             d.adjust_applied_config = [modes = d.modes](auto& applied_paths, auto& applied_modes) {
                 applied_modes = modes;  // neither size taken
                 applied_paths[0].sourceInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
                 applied_paths.pop_back();
             };
         },
         {set_line(device_id(1), 640, 480), set_line(device_id(2), 320, 200)}},
        {"the joint change takes the width but not the height of one target: it falls back",
         [](ScriptedDisplayApi& d) {
             const UINT32 index = d.paths[1].sourceInfo.modeInfoIdx;
             d.adjust_applied_config = [index](auto&, auto& applied_modes) {
                 // The width of 320 is taken, the height is not: 320x1024 against 320x200. A
                 // comparison of the widths alone would let this pass.
                 applied_modes[index].sourceMode.height = 1024;
             };
         },
         {read_back_line(device_id(2), 320, 1024, 320, 200), set_line(device_id(1), 640, 480),
          set_line(device_id(2), 320, 200)}},
        {"the per-monitor changes are done, and reading them back fails: their outcomes stand",
         [](ScriptedDisplayApi& d) {
             d.set_display_config_result = [](const DisplayCall&) { return LONG{ERROR_GEN_FAILURE}; };
             d.change_display_settings_result = [&d](std::u16string_view, const DEVMODEW&) {
                 // Fails the queries from the first per-monitor change on. The second change needs
                 // no query, so it still goes through; only the final read-back is lost, with one
                 // line for both targets.
                 d.query_result = ERROR_GEN_FAILURE;
                 return LONG{DISP_CHANGE_SUCCESSFUL};
             };
         },
         {"SetDisplayConfig (Auflösung+Skalierung, 2 Monitor(e)) fehlgeschlagen: 31" + fallback_note,
          "QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)", set_line(device_id(1), 640, 480),
          set_line(device_id(2), 320, 200)}},
        {"no source name for the fallback after the read-back: no result",
         [](ScriptedDisplayApi& d) {
             keep_source_mode(d, 1);
             // The read-back has already taken away monitor 2's success when the fallback finds no
             // source name. It therefore ends with no result, not with the success of the joint
             // call.
             d.fail_source_name(1, ERROR_INVALID_PARAMETER);
         },
         {read_back_line(device_id(2), 1280, 1024, 320, 200),
          "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87", set_line(device_id(1), 640, 480),
          "Kein Ergebnis für " + device_id(2) + " erhalten"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplayApi display;
        display.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
        display.add_monitor(device_path(2), gdi_name(2), 1280, 1024);
        // The script runs after both monitors have been added, because it copies or edits their
        // paths and modes.
        c.script(display);
        log_.clear();
        set_wanted_state(display, WantedState{{{device_id(1), {640, 480}}, {device_id(2), {320, 200}}}});
        EXPECT_EQ(log(), c.lines);
    }
}

// The fallback must leave alone what the joint change did get right: monitor 1 keeps its success,
// and only monitor 2 is changed by a call of its own.
TEST_F(Resolutions, AJointChangeReportedButNotMadeForOneMonitorFallsBackForThatOneAlone) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    const std::size_t second = display_.add_monitor(device_path(2), gdi_name(2), 1280, 1024);
    keep_source_mode(display_, second);
    set({{device_id(1), {640, 480}}, {device_id(2), {320, 200}}});

    const std::vector<std::string> lines = {read_back_line(device_id(2), 1280, 1024, 320, 200),
                                            set_line(device_id(1), 640, 480), set_line(device_id(2), 320, 200)};
    EXPECT_EQ(log(), lines);
    // The query and path search for the change, the same once more to read it back, then the
    // per-monitor route for the second monitor only, and the sizes read back after it.
    const std::vector<std::string> query_and_search = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig",
                                                       "DisplayConfigGetDeviceInfo", "DisplayConfigGetDeviceInfo",
                                                       "DisplayConfigGetDeviceInfo"};
    std::vector<std::string> calls = query_and_search;
    calls.push_back("SetDisplayConfig");
    calls.insert(calls.end(), query_and_search.begin(), query_and_search.end());
    // The per-monitor route in order: the source name gives the GDI device, its current mode is
    // read, and the changed mode is sent back.
    calls.insert(calls.end(), {"DisplayConfigGetDeviceInfo", "EnumDisplaySettingsExW", "ChangeDisplaySettingsExW"});
    calls.insert(calls.end(), query_and_search.begin(), query_and_search.end());
    EXPECT_EQ(display_.function_names(), calls);
    const auto changes = display_.calls_to(DisplayFunction::ChangeDisplaySettingsExW);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].device, gdi_name(2));
    EXPECT_EQ(display_.current_width(gdi_name(1)), 640u);
    EXPECT_EQ(display_.current_width(gdi_name(2)), 320u);
    EXPECT_EQ(display_.current_height(gdi_name(2)), 200u);
}

TEST_F(Resolutions, TheFallbackChangesOnlyTheSizeOfTheCurrentMode) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    display_.set_display_config_result = [](const DisplayCall&) { return LONG{ERROR_GEN_FAILURE}; };
    set({{device_id(1), {1024, 768}}});

    const auto reads = display_.calls_to(DisplayFunction::EnumDisplaySettingsExW);
    const auto changes = display_.calls_to(DisplayFunction::ChangeDisplaySettingsExW);
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(changes.size(), 1u);
    // ENUM_CURRENT_SETTINGS asks for the mode in effect now. The values stored in the registry
    // could differ from it and would then be applied along with the size.
    EXPECT_EQ(reads[0].mode_number, ENUM_CURRENT_SETTINGS);
    EXPECT_EQ(changes[0].device, gdi_name(1));
    // CDS_UPDATEREGISTRY applies the mode and stores it in the registry, so that it lasts beyond
    // the session.
    EXPECT_EQ(changes[0].flags, static_cast<DWORD>(CDS_UPDATEREGISTRY));
    EXPECT_EQ(changes[0].window, nullptr);
    EXPECT_EQ(changes[0].parameter, nullptr);

    // What the read filled in goes back unchanged but for the size and the fields mask.
    ScriptedDisplayApi before;
    // A second model with the same monitor, never changed, supplies the mode as the read must have
    // returned it; display_ itself already runs at the new size.
    before.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    DEVMODEW expected{};
    // Windows requires dmSize to be set before the call, as it tells how large the structure is.
    expected.dmSize = sizeof expected;
    ASSERT_TRUE(before.EnumDisplaySettingsExW(reinterpret_cast<LPCWSTR>(gdi_name(1).c_str()), ENUM_CURRENT_SETTINGS,
                                              &expected, 0));
    expected.dmPelsWidth = 1024;
    expected.dmPelsHeight = 768;
    // Windows looks only at the fields marked here. Marking more would ask for values the
    // configuration does not name, such as the frequency that came with the read.
    expected.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    ASSERT_TRUE(changes[0].devmode.has_value());
    EXPECT_EQ(std::memcmp(&*changes[0].devmode, &expected, sizeof expected), 0);
    EXPECT_EQ(log(), std::vector<std::string>({
                         "SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31, falle pro "
                         "Monitor auf ChangeDisplaySettingsExW zurück",
                         set_line(device_id(1), 1024, 768),
                     }));
}

// The query comes before the targets are looked at, but without targets there is no path search,
// no change and no line.
TEST_F(Resolutions, AnEmptyTargetListQueriesOnceAndReportsNothing) {
    display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    set({});
    EXPECT_EQ(display_.function_names(),
              (std::vector<std::string>{"GetDisplayConfigBufferSizes", "QueryDisplayConfig"}));
    EXPECT_TRUE(log().empty());
}

// ---- Refresh rate and rotation, on monitors that list their modes ------------------------------

using Mode = ScriptedDisplayApi::MonitorMode;

// An empty optional stands for an entry without the key, so nothing is asked of Windows for it;
// refresh is in Hz and rotation in degrees.
MonitorConfig entry_with(const std::string& id, std::uint32_t width, std::uint32_t height,
                         std::optional<std::uint16_t> refresh, std::optional<std::uint16_t> rotation) {
    MonitorConfig monitor = entry(id, width, height);
    monitor.refresh = refresh;
    monitor.rotation = rotation;
    return monitor;
}

// The calls that change the display, each with what it asks for: the supplied form of
// SetDisplayConfig with every path's target (rate, whether its target mode is named, rotation),
// and ChangeDisplaySettingsExW with the fields it marks.
std::vector<std::string> changes_asked(const ScriptedDisplayApi& display) {
    std::vector<std::string> changes;
    for (const DisplayCall& call : display.calls()) {
        // Topology switches are passed over, so rows run through the whole pipeline list only the
        // calls for the monitors.
        if (call.function == DisplayFunction::SetDisplayConfig && (call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0) {
            std::string text = "SetDisplayConfig " + std::to_string(call.flags);
            for (const DISPLAYCONFIG_PATH_INFO& path : call.paths) {
                const DISPLAYCONFIG_SOURCE_MODE& source = call.modes.at(path.sourceInfo.modeInfoIdx).sourceMode;
                text += " | " + std::to_string(source.width) + "x" + std::to_string(source.height) + " " +
                        std::to_string(path.targetInfo.refreshRate.Numerator) + "/" +
                        std::to_string(path.targetInfo.refreshRate.Denominator) + " Hz" +
                        (path.targetInfo.modeInfoIdx == DISPLAYCONFIG_PATH_MODE_IDX_INVALID ? " any target mode" : "") +
                        " rotation " + std::to_string(path.targetInfo.rotation);
            }
            changes.push_back(text);
        } else if (call.function == DisplayFunction::ChangeDisplaySettingsExW && call.devmode) {
            const DEVMODEW& mode = *call.devmode;
            // Copies the UTF-16 name unit by unit into a narrow string, which is enough for plain
            // ASCII names such as \\.\DISPLAY1.
            std::string text = "ChangeDisplaySettingsExW " + std::string(call.device->begin(), call.device->end()) +
                               " " + std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight);
            // A frequency that is filled in but not marked is ignored by Windows and stays out of
            // the text. Otherwise the value from the current mode would look like a request.
            if ((mode.dmFields & DM_DISPLAYFREQUENCY) != 0) {
                text += " " + std::to_string(mode.dmDisplayFrequency) + " Hz";
            }
            if ((mode.dmFields & DM_DISPLAYORIENTATION) != 0) {
                text += " orientation " + std::to_string(mode.dmDisplayOrientation);
            }
            // Masks out the four known fields. Any other marked bit shows up in the text and makes
            // the comparison fail.
            if ((mode.dmFields & ~static_cast<DWORD>(DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY |
                                                     DM_DISPLAYORIENTATION)) != 0) {
                text += " and more fields";
            }
            changes.push_back(text);
        }
    }
    return changes;
}

// What a monitor runs at afterwards, as the model's state says.
std::string running(const ScriptedDisplayApi& display, std::size_t path, int gdi) {
    const DISPLAYCONFIG_RATIONAL rate = display.current_refresh(path);
    return std::to_string(display.current_width(gdi_name(gdi))) + "x" +
           std::to_string(display.current_height(gdi_name(gdi))) + " " + std::to_string(rate.Numerator) + "/" +
           std::to_string(rate.Denominator) + " Hz rotation " + std::to_string(display.current_rotation(path));
}

// Four kinds of monitor, each run on its own through the whole pipeline: every row states the
// display calls that change something, what the monitors run at afterwards and the lines after
// the topology line.
TEST_F(ApplyPipeline, RefreshRateAndRotationAreSetJointlyReadBackAndFallBackPerMonitor) {
    struct Case {
        const char* what;
        // Adds the monitors, returns their entries.
        std::function<std::vector<MonitorConfig>(ScriptedDisplayApi&, std::vector<std::size_t>&)> setup;
        // These are requests and not effects. Together with the state afterwards they show where
        // Windows took something else than it was asked for.
        std::vector<std::string> changes;
        std::vector<std::string> after;  // per path added, in order
        std::vector<std::string> lines;
    };
    const std::string joint = "SetDisplayConfig " + std::to_string(JOINT_FLAGS);
    const Case cases[] = {
        {"a 144 Hz monitor that lists 144 Hz",
         [](ScriptedDisplayApi& d, std::vector<std::size_t>& paths) {
             paths.push_back(d.add_monitor(device_path(1), gdi_name(1), 2560, 1440));
             // The list holds the size at both rates, so the joint change alone gets to 144 Hz and
             // no fallback follows.
             d.set_supported_modes(paths[0], {{2560, 1440, {60, 1}}, {2560, 1440, {144, 1}}});
             return std::vector<MonitorConfig>{entry_with(device_id(1), 2560, 1440, 144, std::nullopt)};
         },
         {joint + " | 2560x1440 144/1 Hz any target mode rotation 1"},
         {"2560x1440 144/1 Hz rotation 1"},
         {"Auflösung für " + device_id(1) + " auf 2560x1440 @ 144 Hz gesetzt"}},
        {"a monitor that does not list 144 Hz: Windows takes 60 Hz and says yes, the per-monitor call is refused",
         [](ScriptedDisplayApi& d, std::vector<std::size_t>& paths) {
             paths.push_back(d.add_monitor(device_path(1), gdi_name(1), 2560, 1440));
             // 144 Hz is listed, but only for 1920x1080. The model settles for 60 Hz and reports
             // success, which the read-back finds out, and the per-monitor call for the exact mode
             // is refused with -2.
             d.set_supported_modes(paths[0], {{2560, 1440, {60, 1}}, {1920, 1080, {144, 1}}});
             return std::vector<MonitorConfig>{entry_with(device_id(1), 2560, 1440, 144, std::nullopt)};
         },
         {joint + " | 2560x1440 144/1 Hz any target mode rotation 1",
          "ChangeDisplaySettingsExW \\\\.\\DISPLAY1 2560x1440 144 Hz"},
         {"2560x1440 60/1 Hz rotation 1"},
         {"SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + device_id(1) +
              " läuft mit 2560x1440 @ 60 Hz statt 2560x1440 @ 144 Hz, falle auf ChangeDisplaySettingsExW zurück",
          "Fehler beim Setzen der Auflösung für " + device_id(1) +
              ": ChangeDisplaySettingsExW für \\\\.\\DISPLAY1 auf 2560x1440 @ 144 Hz fehlgeschlagen: DISP_CHANGE(-2)"}},
        {"a portrait monitor: the desktop's sides swapped, the monitor's own mode listed",
         [](ScriptedDisplayApi& d, std::vector<std::size_t>& paths) {
             paths.push_back(d.add_monitor(device_path(1), gdi_name(1), 1920, 1080));
             // The monitor lists its own landscape mode, while the entry gives the size of the
             // turned desktop. At 90° the wanted 1080x1920 corresponds to the listed 1920x1080, so
             // the sides have to be swapped for the comparison.
             d.set_supported_modes(paths[0], {{1920, 1080, {60, 1}}});
             return std::vector<MonitorConfig>{entry_with(device_id(1), 1080, 1920, 60, 90)};
         },
         {joint + " | 1080x1920 60/1 Hz any target mode rotation 2"},
         {"1080x1920 60/1 Hz rotation 2"},
         {"Auflösung für " + device_id(1) + " auf 1080x1920 @ 60 Hz, 90° gesetzt"}},
        {"a clone pair at two rates: one source, each target its own rate",
         [](ScriptedDisplayApi& d, std::vector<std::size_t>& paths) {
             paths.push_back(d.add_monitor(device_path(1), gdi_name(1), 1920, 1080));
             paths.push_back(d.add_clone(paths[0], device_path(2)));
             // 144 Hz is listed for the first target only and 75 Hz for the second only, so a rate
             // written to the wrong path could not be taken.
             d.set_supported_modes(paths[0], {{1920, 1080, {60, 1}}, {1920, 1080, {144, 1}}});
             d.set_supported_modes(paths[1], {{1920, 1080, {60, 1}}, {1920, 1080, {75, 1}}});
             return std::vector<MonitorConfig>{entry_with(device_id(1), 1920, 1080, 144, std::nullopt),
                                               entry_with(device_id(2), 1920, 1080, 75, std::nullopt)};
         },
         {joint + " | 1920x1080 144/1 Hz any target mode rotation 1 | 1920x1080 75/1 Hz any target mode rotation 1"},
         {"1920x1080 144/1 Hz rotation 1", "1920x1080 75/1 Hz rotation 1"},
         {"Auflösung für " + device_id(1) + " auf 1920x1080 @ 144 Hz gesetzt",
          "Auflösung für " + device_id(2) + " auf 1920x1080 @ 75 Hz gesetzt"}},
        {"59.94 Hz read back counts as the 60 Hz configured",
         [](ScriptedDisplayApi& d, std::vector<std::size_t>& paths) {
             paths.push_back(d.add_monitor(device_path(1), gdi_name(1), 1920, 1080));
             // 60000/1001 is about 59.94 Hz. The read-back accepts it for the configured 60, and
             // the line names the configured rate.
             d.set_supported_modes(paths[0], {{1920, 1080, {60000, 1001}}});
             return std::vector<MonitorConfig>{entry_with(device_id(1), 1920, 1080, 60, std::nullopt)};
         },
         {joint + " | 1920x1080 60/1 Hz any target mode rotation 1"},
         {"1920x1080 60000/1001 Hz rotation 1"},
         {"Auflösung für " + device_id(1) + " auf 1920x1080 @ 60 Hz gesetzt"}},
        {"a rotation that the joint change does not take: the read-back names the rotation alone",
         [](ScriptedDisplayApi& d, std::vector<std::size_t>& paths) {
             paths.push_back(d.add_monitor(device_path(1), gdi_name(1), 1600, 900));
             // The size is listed both ways: 1600x900 for the unrotated state that the joint
             // change leaves, 900x1600 for the desktop of 1600x900 turned by 270°.
             d.set_supported_modes(paths[0], {{1600, 900, {60, 1}}, {900, 1600, {60, 1}}});
             d.adjust_applied_config = [](auto& applied_paths, auto&) {
                 // Undoes the rotation alone after the joint change, with the size already right.
                 // The read-back thus finds 0° against 270°, and the call that follows marks size
                 // and orientation but no frequency, because the entry has no rate.
                 applied_paths[0].targetInfo.rotation = DISPLAYCONFIG_ROTATION_IDENTITY;
             };
             return std::vector<MonitorConfig>{entry_with(device_id(1), 1600, 900, std::nullopt, 270)};
         },
         {joint + " | 1600x900 60/1 Hz rotation 4", "ChangeDisplaySettingsExW \\\\.\\DISPLAY1 1600x900 orientation 3"},
         {"1600x900 60/1 Hz rotation 4"},
         {"SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + device_id(1) +
              " läuft mit 1600x900, 0° statt 1600x900, 270°, falle auf ChangeDisplaySettingsExW zurück",
          "Auflösung für " + device_id(1) + " auf 1600x900, 270° gesetzt"}},
        {"the joint change fails: the per-monitor call carries rate and orientation",
         [](ScriptedDisplayApi& d, std::vector<std::size_t>& paths) {
             paths.push_back(d.add_monitor(device_path(1), gdi_name(1), 1920, 1080));
             d.set_supported_modes(paths[0], {{1920, 1080, {60, 1}}, {1920, 1080, {144, 1}}});
             d.set_display_config_result = [](const DisplayCall& call) {
                 // Spares the topology switch, so that its success line, which the loop expects in
                 // every row, still appears.
                 return (call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0 ? LONG{ERROR_GEN_FAILURE}
                                                                            : LONG{ERROR_SUCCESS};
             };
             // The rotation of 90° becomes 2 in the joint change and 1 in the per-monitor call,
             // each in its own numbering.
             return std::vector<MonitorConfig>{entry_with(device_id(1), 1080, 1920, 144, 90)};
         },
         {joint + " | 1080x1920 144/1 Hz any target mode rotation 2",
          "ChangeDisplaySettingsExW \\\\.\\DISPLAY1 1080x1920 144 Hz orientation 1"},
         {"1080x1920 144/1 Hz rotation 2"},
         {"SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31, falle pro Monitor auf "
          "ChangeDisplaySettingsExW zurück",
          "Auflösung für " + device_id(1) + " auf 1080x1920 @ 144 Hz, 90° gesetzt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplayApi display;
        std::vector<std::size_t> paths;
        // The setup adds the monitors and returns their entries in one step. All of them are thus
        // known to the pipeline, and no line for a new monitor mixes with the expected ones.
        StoredConfig config{Config{GlobalConfig{}, c.setup(display, paths)}, std::nullopt, std::nullopt};
        log_.clear();
        // Replaces the wait after the switch with nothing, which saves half a second per row.
        apply_config(config, config_path_, ApplyTrigger::Start, display, [](unsigned) {});

        EXPECT_EQ(changes_asked(display), c.changes);
        std::vector<std::string> after;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // GDI name 1 fits every path, since each row has a single source; the clone pair
            // shares it.
            after.push_back(running(display, paths[i], 1));
        }
        EXPECT_EQ(after, c.after);
        std::vector<std::string> lines = {"Wende Konfiguration an (Auslöser: Start)",
                                          std::to_string(paths.size()) + " aktive Monitor(e) erkannt",
                                          "Topologie 'extend' erfolgreich gesetzt"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(log(), lines);
    }
}

// An entry without the two keys asks Windows for nothing but the size, whatever rate the
// monitor runs at: the saved file, the lines and the records are those of an entry from before
// the keys existed.
TEST_F(ApplyPipeline, AnEntryWithoutRefreshOrRotationIsAppliedExactlyAsBefore) {
    const std::size_t path = display_.add_monitor(device_path(1), gdi_name(1), 1920, 1080);
    // 1280x720 is listed at 144 and at 60 Hz, so the rate that remains in the end is a choice and
    // does not follow from the list.
    display_.set_supported_modes(path, {{1920, 1080, {144, 1}}, {1280, 720, {144, 1}}, {1280, 720, {60, 1}}});
    display_.add_monitor(device_path(2), gdi_name(2), 1024, 768);
    // Monitor 2 has no entry. It is added as new, and that makes the pipeline write the file,
    // which is compared as bytes below.
    config_.monitors = {entry(device_id(1), 1280, 720)};
    const auto paths_before = display_.paths;
    const auto modes_before = display_.modes;
    display_.set_display_config_result = [](const DisplayCall& call) {
        return (call.flags & SDC_USE_SUPPLIED_DISPLAY_CONFIG) != 0 ? LONG{ERROR_GEN_FAILURE} : LONG{ERROR_SUCCESS};
    };
    apply(ApplyTrigger::Start);

    // Neither a refresh nor a rotation line may be written for an entry that lacks the value,
    // whether it was configured or newly added.
    EXPECT_EQ(tests::read_bytes(config_path_),
              "[config]\nmode = \"extend\"\nsetonstart = 1\nsetonchange = 1\n"
              "\n[[monitors]]\ndeviceid = 'DISPLAY\\MON0001\\4&A1B&0&UID1'\nsetonstart = 1\nsetonchange = 1\n"
              "width = 1280\nheight = 720\n"
              "\n[[monitors]]\ndeviceid = 'DISPLAY\\MON0002\\4&A1B&0&UID2'\nsetonstart = 1\nsetonchange = 1\n"
              "width = 1024\nheight = 768\n");
    const std::vector<std::string> expected = {
        "Wende Konfiguration an (Auslöser: Start)",
        "2 aktive Monitor(e) erkannt",
        "Neuer Monitor erkannt: " + device_id(2) + " (1024x768) - füge Standard-Eintrag hinzu",
        "Topologie 'extend' erfolgreich gesetzt",
        "SetDisplayConfig (Auflösung+Skalierung, 2 Monitor(e)) fehlgeschlagen: 31, falle pro Monitor auf "
        "ChangeDisplaySettingsExW zurück",
        set_line(device_id(1), 1280, 720),
        set_line(device_id(2), 1024, 768),
    };
    EXPECT_EQ(log(), expected);

    // The joint change: every record as queried but for the sizes and the scaling.
    const auto joints = display_.calls_to(DisplayFunction::SetDisplayConfig);
    ASSERT_EQ(joints.size(), 2u);
    // Element 0 of joints is the topology switch, which carries no paths, so the joint change is
    // element 1.
    for (std::size_t i = 0; i < paths_before.size(); ++i) {
        DISPLAYCONFIG_PATH_INFO expected_path = paths_before[i];
        expected_path.targetInfo.scaling = DISPLAYCONFIG_SCALING_CENTERED;
        EXPECT_EQ(std::memcmp(&joints[1].paths[i], &expected_path, sizeof expected_path), 0) << "path " << i;
        const UINT32 target_mode = expected_path.targetInfo.modeInfoIdx;
        // The target's mode record goes back untouched and its index stays in the path, since
        // without a configured rate there is no reason to let Windows choose another target mode.
        EXPECT_EQ(std::memcmp(&joints[1].modes[target_mode], &modes_before[target_mode], sizeof modes_before[0]), 0);
    }
    // The per-monitor calls mark the size alone, and the monitor keeps its 144 Hz.
    const auto changes = display_.calls_to(DisplayFunction::ChangeDisplaySettingsExW);
    ASSERT_EQ(changes.size(), 2u);
    for (const DisplayCall& change : changes) {
        EXPECT_EQ(change.devmode->dmFields, static_cast<DWORD>(DM_PELSWIDTH | DM_PELSHEIGHT));
    }
    // The frequency is still in the structure from reading the current mode, but dmFields does not
    // mark it. It is not part of the request, and the monitor keeps its rate.
    EXPECT_EQ(changes[0].devmode->dmDisplayFrequency, 144u);
    EXPECT_EQ(display_.current_refresh(path).Numerator, 144u);
    EXPECT_EQ(display_.current_width(gdi_name(1)), 1280u);
}

TEST_F(ApplyPipeline, TheTopologyFollowsTheExactModeTextAndReportsItsOutcome) {
    struct Case {
        std::string mode;
        LONG result;
        UINT32 flags;
        std::string line;
    };
    // The mode text is compared as it stands, without trimming or folding case: a capital letter
    // or a leading space is enough to get extend instead of clone. The log repeats the text as
    // configured, even where extend is what was sent.
    const Case cases[] = {
        {"clone", 0, CLONE_FLAGS, "Topologie 'clone' erfolgreich gesetzt"},
        {"Clone", 0, EXTEND_FLAGS, "Topologie 'Clone' erfolgreich gesetzt"},
        {" clone", 0, EXTEND_FLAGS, "Topologie ' clone' erfolgreich gesetzt"},
        {"", 0, EXTEND_FLAGS, "Topologie '' erfolgreich gesetzt"},
        {"clone", ERROR_INVALID_PARAMETER, CLONE_FLAGS,
         "Fehler beim Setzen der Topologie: SetDisplayConfig (clone) fehlgeschlagen: 87"},
        {"extend", static_cast<LONG>(0x80004005), EXTEND_FLAGS,
         "Fehler beim Setzen der Topologie: SetDisplayConfig (extend) fehlgeschlagen: -2147467259"},
    };
    for (const auto& c : cases) {
        ScriptedDisplayApi display;
        display.set_display_config_result = [&](const DisplayCall&) { return c.result; };
        log_.clear();
        // Manual passes whatever the flags say, so a step is present in every row. The check after
        // it must come first, because the optional is read directly afterwards.
        const std::optional<TopologyStep> step = topology_step(GlobalConfig{c.mode, 1, 1}, ApplyTrigger::Manual);
        ASSERT_TRUE(step.has_value());
        apply_topology(display, step->mode, step->flags);
        // Exactly one call, with no second try and no query, even when the switch fails.
        ASSERT_EQ(display.calls().size(), 1u);
        const DisplayCall& call = display.calls()[0];
        EXPECT_EQ(call.flags, c.flags) << c.mode;
        EXPECT_EQ(call.path_count, 0u);
        EXPECT_EQ(call.mode_count, 0u);
        // With a topology flag and no supplied configuration Windows expects zero counts and null
        // arrays, and takes the layout from its own database.
        EXPECT_TRUE(call.path_array_null);
        EXPECT_TRUE(call.mode_array_null);
        EXPECT_EQ(log(), std::vector<std::string>{c.line});
    }
}

}  // namespace
}  // namespace veyra
