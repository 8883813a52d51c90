/*
 * Pins how the results of a display change are judged and put into words, with plain values in
 * place of real monitors. The first tests compare a read-back with what was wanted: a mode, its
 * rate after a switch of HDR, the places of a layout. Then come the store that keeps one outcome
 * per monitor id and the choice, made from it, of the modes to check. The last tests fix the
 * German log lines and error texts word for word, so a changed text or order fails here. Each test
 * builds its own values and none depends on another.
 */
#include "apply/outcomes.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

// The size is compared in each case, the rate and the rotation only where both sides name one. The
// result holds just the parts that were wanted: with 1920x1080 @ 144 wanted and 1920x1080 @ 60 at
// 90° running, it is 1920x1080 @ 60 without the 90, since no rotation was asked for.
TEST(ModeNotTaken, ComparesTheSizeAndTheRateAndRotationWhereOneIsWanted) {
    struct Case {
        const char* what;
        DisplayMode wanted;
        DisplayMode running;
        std::optional<DisplayMode> not_taken;  // what the monitor runs at, in the parts compared
    };
    // The last row differs in size alone, yet its result carries 144 and 270 too, because both
    // were wanted. An empty result means that nothing speaks against the mode, not that every part
    // was confirmed.
    const Case cases[] = {
        {"the size", {1920, 1080}, {1920, 1080, 60, 0}, std::nullopt},
        {"another width", {1920, 1080}, {1280, 1080, 60, 0}, DisplayMode{1280, 1080}},
        {"another height", {1920, 1080}, {1920, 1200, 60, 0}, DisplayMode{1920, 1200}},
        {"the rate", {1920, 1080, 144}, {1920, 1080, 144, 0}, std::nullopt},
        {"another rate", {1920, 1080, 144}, {1920, 1080, 60, 90}, DisplayMode{1920, 1080, 60}},
        {"a rate the read-back does not name", {1920, 1080, 144}, {1920, 1080, std::nullopt, 0}, std::nullopt},
        {"a rate that is not wanted", {1920, 1080}, {1920, 1080, 75, 0}, std::nullopt},
        {"another rotation",
         {1080, 1920, std::nullopt, 90},
         {1080, 1920, 60, 0},
         DisplayMode{1080, 1920, std::nullopt, 0}},
        {"a rotation the read-back does not name",
         {1080, 1920, std::nullopt, 90},
         {1080, 1920, 60, std::nullopt},
         std::nullopt},
        {"another size with rate and rotation wanted",
         {1080, 1920, 144, 270},
         {1920, 1080, 144, 270},
         DisplayMode{1920, 1080, 144, 270}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mode_not_taken(c.wanted, c.running), c.not_taken) << c.what;
    }
}

// After a switch of HDR only the rate counts, and only where both the mode and the read-back
// name one.
TEST(RateMoved, OnlyAConfiguredRateThatTheReadBackNamesOtherwise) {
    EXPECT_TRUE(rate_moved({1920, 1080, 144}, {1920, 1080, 60, 0}));
    // Size and rotation differ here, but the rate is 144 on both sides, so it has not moved.
    EXPECT_FALSE(rate_moved({1920, 1080, 144}, {1280, 720, 144, 90}));
    // Without a configured rate there is nothing that the 60 could contradict.
    EXPECT_FALSE(rate_moved({1920, 1080}, {1920, 1080, 60, 0}));
    EXPECT_FALSE(rate_moved({1920, 1080, 144}, {1920, 1080, std::nullopt, 0}));
}

// The search gets its monitors through a callback, one id at a time, so the test can pin both the
// answer and which monitors were read to find it.
TEST(FirstMisplaced, ReadsTheMonitorsInTheLayoutsOrderUpToTheFirstThatStandsElsewhere) {
    // The primary B is second in the list, so the expected order shows that the positions decide
    // what is read first, not the primary. A stands left of it, at a negative x.
    const LayoutTarget layout{"B", {{"A", -1920, 180}, {"B", 0, 0}, {"C", 2560, 0}}};
    struct Case {
        const char* what;
        std::vector<MonitorState> read;  // what the read-back finds
        std::optional<Misplaced> misplaced;
        std::vector<std::string> asked;
    };
    // The mode is the same for each monitor, since the cases differ only in where the monitors
    // stand.
    const auto at = [](const std::string& id, std::int32_t x, std::int32_t y) {
        return MonitorState{id, DisplayMode{1920, 1080}, x, y};
    };
    // In the second row C is wrong as well, at (0, 0) instead of (2560, 0), but B comes first:
    // only B is reported and C is never asked for. In the third row A is absent from the
    // read-back, so the search passes over it and ends at C, whose y is 1 instead of 0.
    const Case cases[] = {
        {"every one where it should stand",
         {at("A", -1920, 180), at("B", 0, 0), at("C", 2560, 0)},
         std::nullopt,
         {"A", "B", "C"}},
        {"the second elsewhere: the third is not read",
         {at("A", -1920, 180), at("B", 0, 5), at("C", 0, 0)},
         Misplaced{{"B", 0, 0}, 0, 5},
         {"A", "B"}},
        {"a monitor that cannot be read shows nothing against it",
         {at("B", 0, 0), at("C", 2560, 1)},
         Misplaced{{"C", 2560, 0}, 2560, 1},
         {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        // Notes the id before looking it up, so that a monitor that cannot be read still counts as
        // asked.
        const auto read = [&](const std::string& id) -> std::optional<MonitorState> {
            asked.push_back(id);
            for (const MonitorState& monitor : c.read) {
                if (monitor.deviceid == id) {
                    return monitor;
                }
            }
            // An id that the case does not list plays the monitor that cannot be read.
            return std::nullopt;
        };
        // This call fills the list of ids that the next line compares, so it has to come first.
        EXPECT_EQ(first_misplaced(layout, read), c.misplaced);
        EXPECT_EQ(asked, c.asked);
    }
}

// One outcome per id, byte for byte: a later one replaces it, an erased one is gone, the others
// stay whatever their place in the list.
TEST(ModeOutcomes, KeepOneOutcomePerId) {
    ModeOutcomes outcomes;
    outcomes.insert_or_assign("A", Result<void>());
    outcomes.insert_or_assign("B", Error{"b"});
    outcomes.insert_or_assign("C", Error{"c"});
    // The second outcome for A turns its success into an error; the lookup below must find this
    // later one.
    outcomes.insert_or_assign("A", Error{"a"});
    outcomes.erase("B");
    // Nothing is stored under X, so erasing it must leave the others as they are.
    outcomes.erase("X");
    EXPECT_EQ(outcomes.find("B"), nullptr);
    EXPECT_EQ(outcomes.find("a"), nullptr);
    // Ends the test on null, because the next line dereferences the pointer.
    ASSERT_NE(outcomes.find("A"), nullptr);
    EXPECT_EQ(outcomes.find("A")->error(), "a");
    ASSERT_NE(outcomes.find("C"), nullptr);
    // C was stored after B, so this shows that erasing B did not disturb the entry behind it.
    EXPECT_EQ(outcomes.find("C")->error(), "c");
    outcomes.erase("C");  // the last one
    outcomes.erase("A");
    EXPECT_EQ(outcomes.find("A"), nullptr);
    EXPECT_EQ(outcomes.find("C"), nullptr);
}

// A mode is worth checking only if setting it was reported as a success. B failed and C has no
// outcome at all, so both drop out; A is wanted twice but returned once, at its first place.
TEST(ModesToCheck, AreTheSuccessesInTheirOrderEachMonitorOnce) {
    // The id in lower case wants another size than A, so a mix-up of the two would show in the
    // result.
    const std::vector<WantedMode> modes = {{"A", {800, 600}}, {"B", {800, 600}}, {"C", {800, 600}},
                                           {"A", {800, 600}}, {"a", {640, 480}}, {"D", {1, 1}}};
    Outcomes outcomes;
    outcomes.modes.insert_or_assign("A", Result<void>());
    outcomes.modes.insert_or_assign("B", Error{"failed"});
    outcomes.modes.insert_or_assign("a", Result<void>());  // ids are told apart byte for byte
    outcomes.modes.insert_or_assign("D", Result<void>());
    EXPECT_EQ(modes_to_check(modes, outcomes),
              (std::vector<WantedMode>{{"A", {800, 600}}, {"a", {640, 480}}, {"D", {1, 1}}}));
}

// The lines follow the list of wanted modes, not the stored outcomes. A is wanted twice and has
// one outcome, which gives its line twice; B has none and gets a line that says so.
TEST(ResultLines, OnePerWantedModeThenTheLayoutsOwn) {
    const std::vector<WantedMode> modes = {
        {"A", {1920, 1080, 144}}, {"B", {800, 600}}, {"C", {1080, 1920, 60, 90}}, {"A", {1920, 1080, 144}}};
    Outcomes outcomes;
    outcomes.modes.insert_or_assign("A", Result<void>());
    outcomes.modes.insert_or_assign("C", Error{"läuft mit 1920x1080 statt 1080x1920 @ 60 Hz, 90°"});
    const std::vector<std::string> mode_lines = {
        "Auflösung für A auf 1920x1080 @ 144 Hz gesetzt", "Kein Ergebnis für B erhalten",
        "Fehler beim Setzen der Auflösung für C: läuft mit 1920x1080 statt 1080x1920 @ 60 Hz, 90°",
        "Auflösung für A auf 1920x1080 @ 144 Hz gesetzt"};
    // The count of 2 in the success line is the number of positions here, not the number of wanted
    // modes.
    const LayoutTarget target{"B", {{"A", -1920, 0}, {"B", 0, 0}}};
    struct Case {
        const char* what;
        LayoutStep layout;
        Result<void> layout_outcome;
        std::vector<std::string> layout_lines;
    };
    // In the last two rows the stored outcome is a success although no layout was set. The line
    // must then come from the wanted step itself, or a refused layout would be logged as done.
    // Without a layout there is no line at all.
    const Case cases[] = {
        {"no layout", std::monostate{}, Result<void>(), {}},
        {"a layout set", target, Result<void>(), {"Anordnung für 2 Monitor(e) gesetzt, Hauptbildschirm B"}},
        {"a layout that failed",
         target,
         Error{"Kein gültiger Source-Mode"},
         {"Fehler beim Setzen der Anordnung: Kein gültiger Source-Mode"}},
        {"a layout refused before the change",
         LayoutRefused{"A überlappt B"},
         Result<void>(),
         {"Fehler beim Setzen der Anordnung: A überlappt B"}},
        {"no layout of the set",
         NoLayoutFits{3},
         Result<void>(),
         {"Keine gespeicherte Anordnung für diese 3 Monitor(e)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outcomes are shared by the cases: the modes stay as set above and only the layout's
        // is replaced.
        outcomes.layout = c.layout_outcome;
        std::vector<std::string> expected = mode_lines;
        expected.insert(expected.end(), c.layout_lines.begin(), c.layout_lines.end());
        EXPECT_EQ(result_lines(WantedState{modes, c.layout}, outcomes), expected);
    }
    // One error is spread over everything wanted. The outcomes cover all the modes, but the call
    // below wants only B and the layout, so just these two lines may come out.
    const Outcomes failed = all_failed(WantedState{modes, target}, Error{"QueryDisplayConfig fehlgeschlagen"});
    EXPECT_EQ(result_lines(WantedState{{modes[1]}, target}, failed),
              (std::vector<std::string>{"Fehler beim Setzen der Auflösung für B: QueryDisplayConfig fehlgeschlagen",
                                        "Fehler beim Setzen der Anordnung: QueryDisplayConfig fehlgeschlagen"}));
}

// After the modes' and the layout's lines: every wanted scaling's, then every wanted HDR
// state's, each in the wanted order.
TEST(ResultLines, ThenOnePerWantedScalingThenOnePerWantedHdrState) {
    WantedState wanted{{{"A", {800, 600}}}, NoLayoutFits{2}};
    // B and A want both a scaling and an HDR state, C only a scaling, E only HDR and D neither.
    // The wanted scalings are therefore B, A, C and the wanted HDR states B, A, E.
    wanted.settings = {{"B", 150, false},
                       {"D", std::nullopt, std::nullopt},
                       {"A", 125, true},
                       {"E", std::nullopt, true},
                       {"C", 200, std::nullopt}};
    Outcomes outcomes;
    outcomes.modes.insert_or_assign("A", Result<void>());
    // These outcomes carry no id: they belong to the wanted scalings by position, entries without
    // one not counted. The 150 is B's, the error A's, and C, the third, is left without a result.
    outcomes.scales = {std::uint16_t{150}, Error{"läuft mit 150 % statt 125 %"}};  // none for C
    // Matched by position in the same way: off for B, on for A, the error for E. D takes no place
    // in either list.
    outcomes.hdrs = {false, true, Error{"Monitor unterstützt kein HDR"}};
    EXPECT_EQ(result_lines(wanted, outcomes),
              (std::vector<std::string>{
                  "Auflösung für A auf 800x600 gesetzt", "Keine gespeicherte Anordnung für diese 2 Monitor(e)",
                  "Skalierung für B auf 150 % gesetzt",
                  "Fehler beim Setzen der Skalierung für A: läuft mit 150 % statt 125 %",
                  "Kein Ergebnis für C erhalten", "HDR für B ausgeschaltet", "HDR für A eingeschaltet",
                  "Fehler beim Setzen von HDR für E: Monitor unterstützt kein HDR"}));
    wanted.modes.clear();
    wanted.layout = std::monostate{};
    wanted.settings = {{"B", 150, std::nullopt}, {"A", std::nullopt, true}};
    // With modes and layout gone, the shared error must still reach each wanted setting: the
    // scaling of B and the HDR state of A.
    EXPECT_EQ(result_lines(wanted, all_failed(wanted, Error{"QueryDisplayConfig fehlgeschlagen"})),
              (std::vector<std::string>{"Fehler beim Setzen der Skalierung für B: QueryDisplayConfig fehlgeschlagen",
                                        "Fehler beim Setzen von HDR für A: QueryDisplayConfig fehlgeschlagen"}));
}

// A line shows each value escaped; an error text keeps its values as they are, since the line it
// fills escapes it as a whole.
TEST(MisplacedTexts, NameTheMonitorWhereItStandsAndWhereItShould) {
    // The wanted place comes first, then the x and y that were found. The line break in the id
    // shows where escaping happens: left raw in a line, it would split one log entry in two.
    const Misplaced misplaced{{"A\n", -1920, 180}, 0, -5};
    EXPECT_EQ(misplaced_line(misplaced),
              "Anordnung nicht wie gewünscht: A\\n steht bei (0, -5) statt (-1920, 180), falle auf "
              "ChangeDisplaySettingsExW zurück");
    EXPECT_EQ(misplaced_error(misplaced).text, "A\n steht bei (0, -5) statt (-1920, 180)");
    EXPECT_EQ(mode_not_taken_line({"A", {1920, 1080, 144}}, {1920, 1080, 60}),
              "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber A läuft mit 1920x1080 @ 60 Hz statt "
              "1920x1080 @ 144 Hz, falle auf ChangeDisplaySettingsExW zurück");
    // The text does not name the monitor, since the line that it fills already does.
    EXPECT_EQ(other_mode_error({"A", {800, 600}}, {1024, 768}).text, "läuft mit 1024x768 statt 800x600");
}

}  // namespace
}  // namespace veyra
