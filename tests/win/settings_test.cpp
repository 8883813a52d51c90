// Display scaling and HDR through the whole apply pipeline, against the scripted display: which
// requests reach Windows, what the monitors have afterwards, and the lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apply/apply_win.hpp"
#include "common/error_text_win.hpp"
#include "display/device_info_win.hpp"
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

// As a scale's current step this lies outside the ranges used below. The rows expect it to count
// as step 0, the recommended value, and to stay in the model as it is when nothing is set.
constexpr INT32 NONE_STORED = 1234568;

// Leaves scaling, HDR and refresh rate unset. The last test relies on that: such an entry must
// cause no scaling or HDR request.
MonitorConfig entry(int n, std::uint32_t width, std::uint32_t height) {
    return MonitorConfig{device_id(n), 1, 1, width, height};
}

// Takes the entry by value and returns the changed copy, so that the two helpers nest, as in
// with_scale(with_hdr(entry(1, 3840, 2160), true), 150).
MonitorConfig with_scale(MonitorConfig monitor, std::uint16_t percent) {
    monitor.scale = percent;
    return monitor;
}

MonitorConfig with_hdr(MonitorConfig monitor, bool on) {
    monitor.hdr = on;
    return monitor;
}

// The scaling and HDR requests of a run, in order, each with the monitor it names (a source's
// or a target's number, from 1) and what it sets.
std::vector<std::string> setting_requests(const ScriptedDisplayApi& display) {
    // Built from the recorded calls and not from their results, so a refused or ignored set is
    // listed like one that worked.
    std::vector<std::string> requests;
    for (const DisplayCall& call : display.calls()) {
        const auto type = static_cast<INT32>(call.header.type);
        // A scaling request carries a source id, counted from 0, and an HDR request a target id,
        // counted from FIRST_TARGET_ID. Both texts are made for each call, but just the one that
        // fits the request's type is used: source id 0 gives " 1", and so does FIRST_TARGET_ID.
        const std::string source = " " + std::to_string(call.header.id + 1);
        const std::string target = " " + std::to_string(call.header.id - ScriptedDisplayApi::FIRST_TARGET_ID + 1);
        if (call.function == DisplayFunction::DisplayConfigGetDeviceInfo) {
            // The types are written as numbers instead of the structures' TYPE constants, so a
            // wrong constant there would show up as a missing request. Reads of other types, such
            // as the target names of a detection, are left out, which keeps the expected lists to
            // the settings.
            if (type == -3) {
                requests.push_back("read scale" + source);
            } else if (type == 15) {
                requests.push_back("read HDR" + target);
            } else if (type == 9) {
                requests.push_back("read HDR, older" + target);
            }
        } else if (call.function == DisplayFunction::DisplayConfigSetDeviceInfo) {
            // The packet must have the expected form and its header the matching type. A set that
            // fits none of the three pairs goes to the last branch.
            if (const auto scale = call.packet_as<SetDpiScale>(); scale && type == -4) {
                requests.push_back("set scale" + source + " step " + std::to_string(scale->step));
            } else if (const auto hdr = call.packet_as<SetHdrState>(); hdr && type == 16) {
                requests.push_back("set HDR" + target + (hdr->bits.enableHdr != 0 ? " on" : " off"));
            } else if (const auto older = call.packet_as<SetAdvancedColorState>(); older && type == 10) {
                requests.push_back("set HDR, older" + target + (older->bits.enableAdvancedColor != 0 ? " on" : " off"));
            } else {
                // An unexpected set gets a text that no row expects, so it makes the comparison
                // fail instead of going unnoticed.
                requests.push_back("set of type " + std::to_string(type));
            }
        }
    }
    return requests;
}

// The line reports the value the monitor runs at after the run, so it is also expected where that
// value stood already and no set was made.
std::string scale_set(int n, int percent) {
    return "Skalierung für " + device_id(n) + " auf " + std::to_string(percent) + " % gesetzt";
}

// The reason is either a finding of the run, such as "läuft mit 150 % statt 200 %", or the name of
// the failed function with its error text.
std::string scale_failed(int n, const std::string& why) {
    return "Fehler beim Setzen der Skalierung für " + device_id(n) + ": " + why;
}

std::string hdr_failed(int n, const std::string& why) {
    return "Fehler beim Setzen von HDR für " + device_id(n) + ": " + why;
}

// Like the scaling line, this one is also expected when HDR was on before and nothing was
// switched.
std::string hdr_on(int n) {
    return "HDR für " + device_id(n) + " eingeschaltet";
}

std::string hdr_off(int n) {
    return "HDR für " + device_id(n) + " ausgeschaltet";
}

// The mode is the size alone, "3840x2160", or the size with the configured rate, "3840x2160 @ 144
// Hz".
std::string size_set(int n, const std::string& mode) {
    return "Auflösung für " + device_id(n) + " auf " + mode + " gesetzt";
}

// The Windows error text of a result, as the lines carry it.
std::string error_text(LONG result) {
    // The DisplayConfig functions return their error as a LONG and do not leave it to
    // GetLastError, hence the cast.
    return windows_error_text(static_cast<DWORD>(result));
}

// A row of the tables: the monitors and their entries, the requests the run makes, the lines
// after the topology line, and what the model has afterwards.
struct Row {
    const char* what;
    // Runs before the configuration is applied: it puts the monitors into the model and returns
    // their entries. The row has to return one entry for each active monitor, because run_rows
    // also expects the number of entries as the number of monitors detected.
    std::function<std::vector<MonitorConfig>(ScriptedDisplayApi&)> setup;
    std::vector<std::string> requests;
    // Without the three opening lines, which run_rows puts in front.
    std::vector<std::string> lines;
    // Does nothing by default, for a row whose requests and lines already say enough.
    std::function<void(ScriptedDisplayApi&)> after = [](ScriptedDisplayApi&) {};
};

void run_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Log and display are new for each row, so neither messages nor monitor states carry over
        // to the next one.
        const tests::LogCapture log;
        ScriptedDisplayApi display;
        // The setup has to run here, before apply_config, since the first detection already needs
        // the monitors it adds.
        StoredConfig stored{Config{GlobalConfig{}, row.setup(display)}, std::nullopt, std::nullopt};
        const std::size_t monitors = stored.config.monitors.size();
        apply_config(stored, "", ApplyTrigger::Start, display, [](unsigned) {});

        // The checks are EXPECT and not ASSERT, so one failing row does not keep the later ones
        // from running; the trace above names the row.
        EXPECT_EQ(setting_requests(display), row.requests);
        std::vector<std::string> lines = {"Wende Konfiguration an (Auslöser: Start)",
                                          std::to_string(monitors) + " aktive Monitor(e) erkannt",
                                          "Topologie 'extend' erfolgreich gesetzt"};
        lines.insert(lines.end(), row.lines.begin(), row.lines.end());
        EXPECT_EQ(log.messages(), lines);
        // Comes last, as it looks at the state in which the run left the model.
        row.after(display);
    }
}

// Steps of a 4K monitor whose recommended value is 150 %: 100 % to 225 %.
constexpr ScriptedDisplayApi::Scale AT_150{-2, 0, 3};

// The rows pin down the order: read the range and the current step, set if the wanted step is
// another, then read back and report what runs. The read-back is made even if nothing had to be
// set, but not after a value outside the range, a failed read or a failed set.
TEST(Scaling, IsReadAfterTheModesSetWhereItDoesNotStandAndReadBack) {
    const auto one = [](ScriptedDisplayApi::Scale scale, std::uint16_t percent) {
        // Captures by copy, because the returned setup is kept in the row and runs long after this
        // call has returned. add_monitor gives the index by which the model is then addressed.
        return [=](ScriptedDisplayApi& d) {
            d.set_scale(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), scale);
            return std::vector<MonitorConfig>{with_scale(entry(1, 3840, 2160), percent)};
        };
    };
    // Looks at the first monitor of the model, so in rows with two monitors it says nothing about
    // the second.
    const auto current_step = [](INT32 step) {
        return [step](ScriptedDisplayApi& d) { EXPECT_EQ(d.scale(0).current, step); };
    };
    // Steps count from the recommended value. With AT_150 the values 100, 125, 150, 175, 200 and
    // 225 % are the steps -2 to 3, so 225 % is step 3, while 250 % is beyond the end and is turned
    // down before a set.
    const std::vector<Row> rows = {
        {"set: 200 % is step 2 from the recommended 150 %",
         one(AT_150, 200),
         {"read scale 1", "set scale 1 step 2", "read scale 1"},
         {size_set(1, "3840x2160"), scale_set(1, 200)},
         current_step(2)},
        {"already standing: nothing set",
         one(AT_150, 150),
         {"read scale 1", "read scale 1"},
         {size_set(1, "3840x2160"), scale_set(1, 150)},
         current_step(0)},
        {"nothing stored stands for the recommended value",
         one({-2, NONE_STORED, 3}, 150),
         {"read scale 1", "read scale 1"},
         {size_set(1, "3840x2160"), scale_set(1, 150)},
         current_step(NONE_STORED)},
        {"nothing stored is not the highest value (as a clamp would make it)",
         one({-2, NONE_STORED, 3}, 225),
         {"read scale 1", "set scale 1 step 3", "read scale 1"},
         {size_set(1, "3840x2160"), scale_set(1, 225)},
         current_step(3)},
        {"outside the range: nothing set",
         one(AT_150, 250),
         {"read scale 1"},
         {size_set(1, "3840x2160"),
          scale_failed(1, "250 % ist für diesen Monitor nicht möglich (möglich: 100 bis 225 %)")},
         current_step(0)},
        {"a clone pair with two values: the later one is set, the earlier one runs at it",
         [](ScriptedDisplayApi& d) {
             // Both monitors of a clone pair show the same source and so share one scale. That is
             // why there is one read and one set for the two entries, but a read-back for each:
             // both find 200 %, which is a failure for the entry that wanted 125 % and a success
             // for the other.
             const std::size_t first = d.add_monitor(device_path(1), gdi_name(1), 3840, 2160);
             d.add_clone(first, device_path(2));
             d.set_scale(first, AT_150);
             return std::vector<MonitorConfig>{with_scale(entry(1, 3840, 2160), 125),
                                               with_scale(entry(2, 3840, 2160), 200)};
         },
         {"read scale 1", "set scale 1 step 2", "read scale 1", "read scale 1"},
         {size_set(1, "3840x2160"), size_set(2, "3840x2160"), scale_failed(1, "läuft mit 200 % statt 125 %"),
          scale_set(2, 200)},
         current_step(2)},
        {"after a mode change: read at the new size, whose recommended value is another",
         [](ScriptedDisplayApi& d) {
             // The range 0 to 0 offers nothing but the recommended value. A run that read it
             // before the mode change would have to turn 150 % down.
             d.set_scale(d.add_monitor(device_path(1), gdi_name(1), 1920, 1080), {0, NONE_STORED, 0});
             // Gives the monitor its new range once it is 3840 wide, as the recommended value
             // depends on the size. In that range 150 % is the recommended value, and with nothing
             // stored it already stands, so no set is expected.
             d.scale_at_size = [](UINT32 width, UINT32, const ScriptedDisplayApi::Scale& before) {
                 return width == 3840 ? ScriptedDisplayApi::Scale{-2, NONE_STORED, 3} : before;
             };
             return std::vector<MonitorConfig>{with_scale(entry(1, 3840, 2160), 150)};
         },
         {"read scale 1", "read scale 1"},
         {size_set(1, "3840x2160"), scale_set(1, 150)},
         current_step(NONE_STORED)},
        {"the modes' search could not name the monitor: a search finds it for the settings",
         [](ScriptedDisplayApi& d) {
             d.set_scale(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), AT_150);
             // The fifth request, after two detections of a name and a source each, is the search.
             d.on_call = [&d, asked = 0](DisplayFunction function) mutable {
                 // Counts just the device info requests; the other functions the run calls do not
                 // move the counter.
                 if (function == DisplayFunction::DisplayConfigGetDeviceInfo) {
                     ++asked;
                     // Sets the failure for request five and clears it again for the sixth, so one
                     // search fails and the later one finds the monitor. ERROR_INVALID_PARAMETER
                     // is the 87 in the expected line.
                     d.fail_target_name(0, asked == 5 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
                 }
             };
             // The size differs from the monitor's 3840x2160, so the mode still has to be changed
             // although its search met the failure.
             return std::vector<MonitorConfig>{with_scale(entry(1, 1920, 1080), 200)};
         },
         {"read scale 1", "set scale 1 step 2", "read scale 1"},
         {"DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: 87", size_set(1, "1920x1080"), scale_set(1, 200)},
         current_step(2)},
        {"the set request is refused",
         [](ScriptedDisplayApi& d) {
             d.set_scale(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), AT_150);
             // After a refused set there is no read-back: the error itself is the reason reported,
             // and the step stays at 0.
             d.fail_request(0, SetDpiScale::TYPE, ERROR_ACCESS_DENIED);
             return std::vector<MonitorConfig>{with_scale(entry(1, 3840, 2160), 200)};
         },
         {"read scale 1", "set scale 1 step 2"},
         {size_set(1, "3840x2160"),
          scale_failed(1, "DisplayConfigSetDeviceInfo (DpiScale) fehlgeschlagen: " + error_text(ERROR_ACCESS_DENIED))},
         current_step(0)},
        {"the set request reports success and changes nothing",
         [](ScriptedDisplayApi& d) {
             d.set_scale(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), AT_150);
             // Here just the read-back can tell that the set had no effect. It finds step 0, thus
             // 150 %, and the line names both values.
             d.ignore_request(0, SetDpiScale::TYPE);
             return std::vector<MonitorConfig>{with_scale(entry(1, 3840, 2160), 200)};
         },
         {"read scale 1", "set scale 1 step 2", "read scale 1"},
         {size_set(1, "3840x2160"), scale_failed(1, "läuft mit 150 % statt 200 %")},
         current_step(0)},
        {"the read fails, as under Wine: nothing set",
         [](ScriptedDisplayApi& d) {
             d.set_scale(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), AT_150);
             // Without the range the wanted percentage cannot be turned into a step, so the run
             // must stop at the failed read.
             d.fail_request(0, GetDpiScale::TYPE, ERROR_INVALID_PARAMETER);
             return std::vector<MonitorConfig>{with_scale(entry(1, 3840, 2160), 200)};
         },
         {"read scale 1"},
         {size_set(1, "3840x2160"), scale_failed(1, "DisplayConfigGetDeviceInfo (DpiScale) fehlgeschlagen: " +
                                                        error_text(ERROR_INVALID_PARAMETER))},
         current_step(0)},
        {"without DisplayConfigSetDeviceInfo: a change fails, a value that stands is reported",
         [](ScriptedDisplayApi& d) {
             d.set_scale(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), AT_150);
             d.set_scale(d.add_monitor(device_path(2), gdi_name(2), 3840, 2160), AT_150);
             // The first monitor needs a change and fails without a recorded set or a read-back.
             // The second already stands at 150 % and is read back and reported as usual, so one
             // failure does not end the work on the others.
             d.lacks_set_device_info = true;
             return std::vector<MonitorConfig>{with_scale(entry(1, 3840, 2160), 200),
                                               with_scale(entry(2, 3840, 2160), 150)};
         },
         {"read scale 1", "read scale 2", "read scale 2"},
         {size_set(1, "3840x2160"), size_set(2, "3840x2160"),
          scale_failed(1, "DisplayConfigSetDeviceInfo nicht vorhanden"), scale_set(2, 150)},
         current_step(0)},
    };
    run_rows(rows);
}

// Differs from the scaling in one point: a state that already stands is reported from the first
// read, and a read-back follows a switch only.
TEST(Hdr, IsReadAfterTheScalingSwitchedWhereItIsNotAsWantedAndReadBack) {
    const auto one = [](ScriptedDisplayApi::Hdr hdr, bool wanted) {
        return [=](ScriptedDisplayApi& d) {
            d.set_hdr(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), hdr);
            return std::vector<MonitorConfig>{with_hdr(entry(1, 3840, 2160), wanted)};
        };
    };
    // Like current_step above, this checks the first monitor of the model.
    const auto is_on = [](bool on) { return [on](ScriptedDisplayApi& d) { EXPECT_EQ(d.hdr(0).on, on); }; };
    // The first value says whether the monitor supports HDR, the second whether it is on. A third
    // value of false, as in the row for older systems, makes the newer read fail.
    const ScriptedDisplayApi::Hdr off{true, false};
    const ScriptedDisplayApi::Hdr on{true, true};
    const std::string size = size_set(1, "3840x2160");
    const std::vector<Row> rows = {
        {"on", one(off, true), {"read HDR 1", "set HDR 1 on", "read HDR 1"}, {size, hdr_on(1)}, is_on(true)},
        {"off", one(on, false), {"read HDR 1", "set HDR 1 off", "read HDR 1"}, {size, hdr_off(1)}, is_on(false)},
        {"already on: nothing set", one(on, true), {"read HDR 1"}, {size, hdr_on(1)}, is_on(true)},
        {"a monitor without HDR: on fails, off stands",
         [](ScriptedDisplayApi& d) {
             // Without set_hdr the model's monitor does not support HDR. Wanting it on is then a
             // failure without a set request, while wanting it off is already fulfilled.
             d.add_monitor(device_path(1), gdi_name(1), 3840, 2160);
             d.add_monitor(device_path(2), gdi_name(2), 3840, 2160);
             return std::vector<MonitorConfig>{with_hdr(entry(1, 3840, 2160), true),
                                               with_hdr(entry(2, 3840, 2160), false)};
         },
         {"read HDR 1", "read HDR 2"},
         {size, size_set(2, "3840x2160"), hdr_failed(1, "Monitor unterstützt kein HDR"), hdr_off(2)}},
        {"the set request is refused",
         [&](ScriptedDisplayApi& d) {
             d.set_hdr(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), off);
             // As with the scaling, a refused switch is reported with its error and not read back.
             d.fail_request(0, SetHdrState::TYPE, ERROR_GEN_FAILURE);
             return std::vector<MonitorConfig>{with_hdr(entry(1, 3840, 2160), true)};
         },
         {"read HDR 1", "set HDR 1 on"},
         {size,
          hdr_failed(1, "DisplayConfigSetDeviceInfo (HdrState) fehlgeschlagen: " + error_text(ERROR_GEN_FAILURE))},
         is_on(false)},
        {"the set request reports success and changes nothing",
         [&](ScriptedDisplayApi& d) {
             d.set_hdr(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), off);
             // The switch claims success, so the state found by the second read decides which line
             // is written.
             d.ignore_request(0, SetHdrState::TYPE);
             return std::vector<MonitorConfig>{with_hdr(entry(1, 3840, 2160), true)};
         },
         {"read HDR 1", "set HDR 1 on", "read HDR 1"},
         {size, hdr_failed(1, "HDR ist nach dem Setzen aus")},
         is_on(false)},
        {"before Windows 11 24H2: the older pair when the newer read fails",
         one({true, false, false}, true),
         {"read HDR 1", "read HDR, older 1", "set HDR, older 1 on", "read HDR 1", "read HDR, older 1"},
         {size, hdr_on(1)},
         is_on(true)},
        {"both reads fail, as under Wine: the older one's failure",
         [&](ScriptedDisplayApi& d) {
             d.set_hdr(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), off);
             // Both reads have to fail here. If the newer one alone did, the run would go on with
             // the older pair, as in the row above.
             d.fail_request(0, GetAdvancedColorInfo2::TYPE, ERROR_INVALID_PARAMETER);
             d.fail_request(0, GetAdvancedColorInfo::TYPE, ERROR_INVALID_PARAMETER);
             return std::vector<MonitorConfig>{with_hdr(entry(1, 3840, 2160), true)};
         },
         {"read HDR 1", "read HDR, older 1"},
         {size, hdr_failed(1, "DisplayConfigGetDeviceInfo (AdvancedColorInfo) fehlgeschlagen: " +
                                  error_text(ERROR_INVALID_PARAMETER))},
         is_on(false)},
        {"without DisplayConfigSetDeviceInfo: a switch fails, a state that stands is reported",
         [&](ScriptedDisplayApi& d) {
             d.set_hdr(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), off);
             d.set_hdr(d.add_monitor(device_path(2), gdi_name(2), 3840, 2160), off);
             // The first monitor would have to be switched and fails; the second is off as wanted
             // and needs no set function.
             d.lacks_set_device_info = true;
             return std::vector<MonitorConfig>{with_hdr(entry(1, 3840, 2160), true),
                                               with_hdr(entry(2, 3840, 2160), false)};
         },
         {"read HDR 1", "read HDR 2"},
         {size, size_set(2, "3840x2160"), hdr_failed(1, "DisplayConfigSetDeviceInfo nicht vorhanden"), hdr_off(2)},
         is_on(false)},
        {"scaling first, then HDR, each in target order",
         [&](ScriptedDisplayApi& d) {
             d.set_hdr(d.add_monitor(device_path(1), gdi_name(1), 3840, 2160), off);
             d.set_scale(d.add_monitor(device_path(2), gdi_name(2), 3840, 2160), AT_150);
             // The indices follow the order of add_monitor: 0 is the first monitor, 1 the second.
             // The first already stands at 150 % and needs just its HDR switched, the second needs
             // both settings changed. The expected list shows that both scales are handled before
             // their read-backs, whereas HDR is read, switched and read back one monitor at a
             // time.
             d.set_scale(0, AT_150);
             d.set_hdr(1, on);
             return std::vector<MonitorConfig>{with_scale(with_hdr(entry(1, 3840, 2160), true), 150),
                                               with_scale(with_hdr(entry(2, 3840, 2160), false), 200)};
         },
         {"read scale 1", "read scale 2", "set scale 2 step 2", "read scale 1", "read scale 2", "read HDR 1",
          "set HDR 1 on", "read HDR 1", "read HDR 2", "set HDR 2 off", "read HDR 2"},
         {size, size_set(2, "3840x2160"), scale_set(1, 150), scale_set(2, 200), hdr_on(1), hdr_off(2)},
         is_on(true)},
    };
    run_rows(rows);
}

// Some drivers move the refresh rate when HDR switches: the modes are read back after a switch,
// and a configured rate that moved is set once more per monitor.
TEST(Hdr, ARateThatASwitchMovedIsSetAgain) {
    // Each case gives the configured rate and whether HDR has to be switched; together they decide
    // if the rate is set a second time.
    struct Case {
        const char* what;
        std::optional<std::uint16_t> refresh;  // the entry's
        bool switches;                         // HDR is off before
        std::vector<std::string> changes;      // the per-monitor changes
        UINT32 rate_after;
        std::vector<std::string> lines;
    };
    // In the first case the switch moves 144 Hz to 60 Hz, and one change brings 144 Hz back. In
    // the second nothing asks for a rate, so 60 Hz remains. In the third HDR is on from the start,
    // so the rate does not move.
    const std::vector<Case> cases = {
        {"the rate moved: set again",
         144,
         true,
         {"\\\\.\\DISPLAY1 144 Hz"},
         144,
         {size_set(1, "3840x2160 @ 144 Hz"), hdr_on(1)}},
        {"no rate configured: the moved one stays", std::nullopt, true, {}, 60, {size_set(1, "3840x2160"), hdr_on(1)}},
        {"no switch: no second read-back", 144, false, {}, 144, {size_set(1, "3840x2160 @ 144 Hz"), hdr_on(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tests::LogCapture log;
        ScriptedDisplayApi display;
        const std::size_t path = display.add_monitor(device_path(1), gdi_name(1), 3840, 2160);
        display.set_supported_modes(path, {{3840, 2160, {144, 1}}, {3840, 2160, {60, 1}}});
        // HDR starts as the opposite of switches, as the entry below wants it on. The last value
        // is the rate to which the model moves the monitor when HDR is switched.
        display.set_hdr(path, {true, !c.switches, true, DISPLAYCONFIG_RATIONAL{60, 1}});
        MonitorConfig monitor = with_hdr(entry(1, 3840, 2160), true);
        monitor.refresh = c.refresh;
        StoredConfig stored{Config{GlobalConfig{}, {monitor}}, std::nullopt, std::nullopt};
        apply_config(stored, "", ApplyTrigger::Start, display, [](unsigned) {});

        std::vector<std::string> changes;
        // The joint mode change goes through SetDisplayConfig, so what is collected here is the
        // setting of a single monitor's rate.
        for (const DisplayCall& call : display.calls_to(DisplayFunction::ChangeDisplaySettingsExW)) {
            // Narrows the wide device name character by character, which suits plain ASCII names
            // such as the one expected above.
            changes.push_back(std::string(call.device->begin(), call.device->end()) + " " +
                              std::to_string(call.devmode->dmDisplayFrequency) + " Hz");
        }
        EXPECT_EQ(changes, c.changes);
        // The rates in this test have the denominator 1, so the numerator is the rate in Hz.
        EXPECT_EQ(display.current_refresh(path).Numerator, c.rate_after);
        const std::vector<std::string> messages = log.messages();
        // Skips the lines for the start, the number of monitors and the topology.
        EXPECT_EQ(std::vector<std::string>(messages.begin() + 3, messages.end()), c.lines);
        // Two queries for the detections and two for the modes; after a switch, with a rate
        // configured, one to read the modes back and one after the route.
        EXPECT_EQ(display.calls_to(DisplayFunction::QueryDisplayConfig).size(), c.switches && c.refresh ? 6u : 4u);
    }
}

// The settings follow the monitor's own flags, as its mode does.
TEST(Settings, TheMonitorsFlagsLetTheTriggerThrough) {
    struct Case {
        ApplyTrigger trigger;
        std::uint8_t setonstart, setonchange;
        bool set;
    };
    // A start needs setonstart and a change needs setonchange; the other flag does not help. A
    // manual run passes with both at 0.
    const Case cases[] = {
        {ApplyTrigger::Start, 1, 0, true},  {ApplyTrigger::Change, 1, 0, false}, {ApplyTrigger::Change, 0, 1, true},
        {ApplyTrigger::Start, 0, 1, false}, {ApplyTrigger::Manual, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(trigger_display_text(c.trigger)) + " " + std::to_string(c.setonstart) + "/" +
                     std::to_string(c.setonchange));
        const tests::LogCapture log;
        ScriptedDisplayApi display;
        const std::size_t path = display.add_monitor(device_path(1), gdi_name(1), 3840, 2160);
        display.set_scale(path, AT_150);
        display.set_hdr(path, {true, false});
        // Both settings differ from the model's 150 % and HDR off, so a run that is let through
        // has to make the full set of requests.
        MonitorConfig monitor = with_scale(with_hdr(entry(1, 3840, 2160), true), 200);
        monitor.setonstart = c.setonstart;
        monitor.setonchange = c.setonchange;
        StoredConfig stored{Config{GlobalConfig{}, {monitor}}, std::nullopt, std::nullopt};
        apply_config(stored, "", c.trigger, display, [](unsigned) {});

        const std::vector<std::string> all = {"read scale 1", "set scale 1 step 2", "read scale 1",
                                              "read HDR 1",   "set HDR 1 on",       "read HDR 1"};
        // A trigger that is held back must not even read the settings, hence the empty list.
        EXPECT_EQ(setting_requests(display), c.set ? all : std::vector<std::string>());
        const std::vector<std::string> messages = log.messages();
        // Compares the outcome of the comparison with c.set, so it checks both ways: the two lines
        // must end the log when the trigger is let through, and must not when it is held back.
        EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()) ==
                      (std::vector<std::string>{scale_set(1, 200), hdr_on(1)}),
                  c.set);
        // HDR starts off, so it is on afterwards exactly if the run was allowed to switch it.
        EXPECT_EQ(display.hdr(path).on, c.set);
    }
}

// An entry without the two keys asks for neither and makes the run's calls of a configuration
// that has no such keys at all: the same functions in the same order, nothing read or set.
TEST(Settings, AnEntryWithoutTheKeysMakesExactlyTheCallsOfOneBeforeThem) {
    const tests::LogCapture log;
    ScriptedDisplayApi display;
    // The monitors do have a scale and HDR, so it is the missing keys, and not missing abilities,
    // that keep the run from asking.
    for (const int n : {1, 2}) {
        const std::size_t path = display.add_monitor(device_path(n), gdi_name(n), 3840, 2160);
        display.set_scale(path, AT_150);
        display.set_hdr(path, {true, false});
    }
    // One entry changes its size and the other keeps it, so the joint change has something to do.
    StoredConfig stored{Config{GlobalConfig{}, {entry(1, 1920, 1080), entry(2, 3840, 2160)}}, std::nullopt,
                        std::nullopt};
    apply_config(stored, "", ApplyTrigger::Start, display, [](unsigned) {});

    // Two detections around the topology switch, the query and path search of the modes, the
    // joint change, and the query and path search of its read-back.
    const std::vector<std::string> detection = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig",
                                                "DisplayConfigGetDeviceInfo",  "DisplayConfigGetDeviceInfo",
                                                "EnumDisplaySettingsExW",      "DisplayConfigGetDeviceInfo",
                                                "DisplayConfigGetDeviceInfo",  "EnumDisplaySettingsExW"};
    const std::vector<std::string> query_and_search = {"GetDisplayConfigBufferSizes", "QueryDisplayConfig",
                                                       "DisplayConfigGetDeviceInfo", "DisplayConfigGetDeviceInfo",
                                                       "DisplayConfigGetDeviceInfo"};
    // For two monitors a detection takes 8 calls and a query with its search 5, which makes 8 + 1
    // + 8 + 5 + 1 + 5 = 28 calls in this exact order.
    std::vector<std::string> calls = detection;
    calls.push_back("SetDisplayConfig");
    calls.insert(calls.end(), detection.begin(), detection.end());
    calls.insert(calls.end(), query_and_search.begin(), query_and_search.end());
    calls.push_back("SetDisplayConfig");
    calls.insert(calls.end(), query_and_search.begin(), query_and_search.end());
    EXPECT_EQ(display.function_names(), calls);
    // The names alone do not tell what a device info request asked for. This check makes sure that
    // none of them was for a scale or for HDR.
    EXPECT_TRUE(setting_requests(display).empty());
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Wende Konfiguration an (Auslöser: Start)", "2 aktive Monitor(e) erkannt",
                                        "Topologie 'extend' erfolgreich gesetzt", size_set(1, "1920x1080"),
                                        size_set(2, "3840x2160")}));
    // The first monitor, whose size was changed, must still have the scale and HDR state given
    // above.
    EXPECT_EQ(display.scale(0).current, 0);
    EXPECT_FALSE(display.hdr(0).on);
}

}  // namespace
}  // namespace veyra
