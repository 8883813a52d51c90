/*
 * Checks the rules that turn what a monitor reports about its scaling and HDR into decisions and
 * log lines. Both settings take the same path: a reading gives the current or captured value, a
 * plan says whether a change is needed and possible, and a second reading after the change gives
 * the outcome for the log line. A failure along the way is an error text that ends up in that
 * line. A separate rule picks which monitor sets the scaling when several share one source.
 */
#include "apply/setting_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veyra {
namespace {

// Takes the place of the current step in ScaleSteps when nothing is stored. It is no distance from
// the recommended value and must not be added to a table index: current_scale then gives the
// recommended value, captured_scale gives nothing.
constexpr std::int32_t NONE_STORED = SCALE_STEP_NOTHING_STORED;

// A Windows error text as the Windows side writes it for a result of 87.
constexpr std::string_view INVALID_PARAMETER = "Falscher Parameter. (0x80070057)";

// Each row: the steps a monitor reports and what they mean, in percent.
TEST(ScaleSteps, IndexTheTableFromTheRecommendedValue) {
    struct Case {
        const char* what;
        ScaleSteps steps;
        // Empty when the steps lead outside the table; `stored` is also empty when nothing is
        // stored.
        std::optional<std::uint16_t> recommended, current, stored;
    };
    // ScaleSteps holds minimum, current and maximum, counted from the recommended value, which
    // therefore lies at table index -minimum. {-2, -1, 3} puts it at index 2 (150 %), and step -1
    // leads to index 1 (125 %). In the last row, negating the minimum already overflows 32 bits,
    // so the index has to be computed in a wider type.
    const Case cases[] = {
        {"a monitor at 100 % that offers nothing else", {0, 0, 0}, 100, 100, 100},
        {"the recommended value, stored", {-2, 0, 3}, 150, 150, 150},
        {"a step below it", {-2, -1, 3}, 150, 125, 125},
        {"the lowest step is the table's first value", {-2, -2, 3}, 150, 100, 100},
        {"the highest", {-2, 3, 3}, 150, 225, 225},
        {"nothing stored: the recommended value, not clamped to the maximum",
         {-2, NONE_STORED, 3},
         150,
         150,
         std::nullopt},
        {"a step beyond the maximum is taken as it is", {-2, 5, 3}, 150, 300, 300},
        {"the table's last value", {-4, 7, 7}, 200, 500, 500},
        {"a step beyond the table", {-4, 8, 9}, 200, std::nullopt, std::nullopt},
        {"a recommended value beyond the table", {-12, NONE_STORED, 0}, std::nullopt, std::nullopt, std::nullopt},
        {"one below it", {1, 0, 2}, std::nullopt, std::nullopt, std::nullopt},
        {"the extremes of 32 bits",
         {-2147483647 - 1, 2147483647, 2147483647},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recommended_scale(c.steps), c.recommended);
        EXPECT_EQ(current_scale(c.steps), c.current);
        EXPECT_EQ(captured_scale(c.steps), c.stored);
    }
}

const std::string NO_SET_FUNCTION = "DisplayConfigSetDeviceInfo nicht vorhanden";

TEST(PlanScale, SetsTheStepOfTheWantedValueOnlyWhereNeededAndPossible) {
    struct Case {
        const char* what;
        std::uint16_t wanted;
        // Holds the steps or the error of the request that should have read them; plan_scale hands
        // such an error on unchanged.
        Result<ScaleSteps> read;
        bool can_set;
        std::optional<ScaleChange> change;  // nothing: fails with `error`
        std::string error;
    };
    const Error read_failed = device_info_get_failed(DPI_SCALE_REQUEST, INVALID_PARAMETER);
    // A value that already stands needs no change, even beyond the maximum or without the set
    // function. Otherwise the range is checked before the set function. 200 % with {-2, 0, 3} is
    // index 4, less the recommended index 2, so step 2, which lies within -2 to 3. 500 % with {-2,
    // 0, 40} is 11 - 2 = 9, the last step the table has, whatever the maximum says.
    const Case cases[] = {
        {"it stands", 150, ScaleSteps{-2, 0, 3}, true, ScaleChange{}, ""},
        {"it stands as the recommended value, nothing stored", 150, ScaleSteps{-2, NONE_STORED, 3}, true, ScaleChange{},
         ""},
        {"it stands: nothing needs the set function", 150, ScaleSteps{-2, 0, 3}, false, ScaleChange{}, ""},
        {"it stands beyond the range", 300, ScaleSteps{-2, 5, 3}, true, ScaleChange{}, ""},
        {"a higher value", 200, ScaleSteps{-2, 0, 3}, true, ScaleChange{true, 2}, ""},
        {"the lowest", 100, ScaleSteps{-2, 1, 3}, true, ScaleChange{true, -2}, ""},
        {"the highest, from nothing stored (a clamp would call it standing)", 225, ScaleSteps{-2, NONE_STORED, 3}, true,
         ScaleChange{true, 3}, ""},
        {"the recommended value, from another one", 150, ScaleSteps{-2, 1, 3}, true, ScaleChange{true, 0}, ""},
        {"from a step beyond the table", 500, ScaleSteps{-4, 9, 9}, true, ScaleChange{true, 7}, ""},
        {"above the range", 250, ScaleSteps{-2, 0, 3}, true, std::nullopt,
         "250 % ist für diesen Monitor nicht möglich (möglich: 100 bis 225 %)"},
        {"a range beyond the table ends at its end", 500, ScaleSteps{-2, 0, 40}, true, ScaleChange{true, 9}, ""},
        {"a monitor that offers 100 % only", 125, ScaleSteps{0, 0, 0}, true, std::nullopt,
         "125 % ist für diesen Monitor nicht möglich (möglich: 100 bis 100 %)"},
        {"not possible comes before the missing function", 250, ScaleSteps{-2, 0, 3}, false, std::nullopt,
         "250 % ist für diesen Monitor nicht möglich (möglich: 100 bis 225 %)"},
        {"a change without the set function", 200, ScaleSteps{-2, 0, 3}, false, std::nullopt, NO_SET_FUNCTION},
        {"a range that holds no step", 150, ScaleSteps{2, 5, 1}, true, std::nullopt,
         "Windows meldet Skalierungsstufen außerhalb der Tabelle (Minimum 2, aktuell 5, Maximum 1)"},
        {"the read failed", 150, read_failed, true, std::nullopt,
         "DisplayConfigGetDeviceInfo (DpiScale) fehlgeschlagen: Falscher Parameter. (0x80070057)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<ScaleChange> planned = plan_scale(c.wanted, c.read, c.can_set);
        if (c.change) {
            // ASSERT leaves the whole test, so value() is not reached without a plan; the rows
            // after a failing one do not run either.
            ASSERT_TRUE(planned.ok()) << planned.error();
            // The first member says whether a change is needed, the second is the step to set,
            // counted from the recommended value. ScaleChange{} means that the scaling stays as it
            // is.
            EXPECT_EQ(planned.value(), *c.change);
        } else {
            ASSERT_FALSE(planned.ok());
            EXPECT_EQ(planned.error(), c.error);
        }
    }
}

TEST(ScaleOutcome, IsTheValueReadBackWhenItIsTheWantedOne) {
    struct Case {
        std::uint16_t wanted;
        Result<ScaleSteps> read_back;
        std::string line;
    };
    const std::string id = "DISPLAY\\DEL40A3\\1";
    // Setting counts as done when the scaling read back is the wanted one. {-2, NONE_STORED, 3}
    // passes for 150 %, because the recommended value applies when nothing is stored. {-2, 2, 3}
    // leads to index 4, so the error names 200 %. {-4, 9, 9} leads to index 13, beyond the table,
    // and the error shows the three raw steps instead of a percentage.
    const Case cases[] = {
        {200, ScaleSteps{-2, 2, 3}, "Skalierung für DISPLAY\\DEL40A3\\1 auf 200 % gesetzt"},
        {150, ScaleSteps{-2, NONE_STORED, 3}, "Skalierung für DISPLAY\\DEL40A3\\1 auf 150 % gesetzt"},
        {150, ScaleSteps{-2, 2, 3},
         "Fehler beim Setzen der Skalierung für DISPLAY\\DEL40A3\\1: läuft mit 200 % statt 150 %"},
        {150, ScaleSteps{-4, 9, 9},
         "Fehler beim Setzen der Skalierung für DISPLAY\\DEL40A3\\1: Windows meldet Skalierungsstufen außerhalb der "
         "Tabelle (Minimum -4, aktuell 9, Maximum 9)"},
        {150, device_info_get_failed(DPI_SCALE_REQUEST, INVALID_PARAMETER),
         "Fehler beim Setzen der Skalierung für DISPLAY\\DEL40A3\\1: DisplayConfigGetDeviceInfo (DpiScale) "
         "fehlgeschlagen: Falscher Parameter. (0x80070057)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale_line(id, scale_outcome(c.wanted, c.read_back)).message(), c.line);
    }
    // A failure of the set request and a missing function reach the line as they are.
    EXPECT_EQ(scale_line(id, device_info_set_failed(DPI_SCALE_REQUEST, "Zugriff verweigert (0x80070005)")).message(),
              "Fehler beim Setzen der Skalierung für DISPLAY\\DEL40A3\\1: DisplayConfigSetDeviceInfo (DpiScale) "
              "fehlgeschlagen: Zugriff verweigert (0x80070005)");
    // The line's parts, as the Windows side writes them.
    const SettingLine missing = scale_line(id, Error{plan_scale(200, ScaleSteps{-2, 0, 3}, false).error()});
    // The line keeps its pattern, monitor and value apart until message() joins them. For a
    // failure the value is the reason, here from a plan that needs step 2 but has no set function.
    EXPECT_EQ(missing.text.pattern, log_text::SCALE_FAILED.pattern);
    EXPECT_EQ(missing.monitor, id);
    EXPECT_EQ(missing.value, NO_SET_FUNCTION);
}

// A clone group shares one scaling: only its last monitor sets it. A monitor without a path
// (nothing) sets nothing and stands in no other's way.
TEST(SetsItsSource, OnlyTheLastMonitorOfEachSource) {
    // b differs from a only in the last number, other_adapter only in the first; either difference
    // alone makes another source.
    const SourceKey a{0xA1D0, 1, 0};
    const SourceKey b{0xA1D0, 1, 1};
    const SourceKey other_adapter{0xB000, 1, 0};
    const auto sets = [](const std::vector<std::optional<SourceKey>>& sources) {
        std::vector<bool> each;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            each.push_back(sets_its_source(sources, i));
        }
        return each;
    };
    EXPECT_EQ(sets({a, b, other_adapter}), (std::vector<bool>{true, true, true}));
    // The first a gives way to the one at index 2, while b between them is not affected. The
    // parentheses around the expected vector keep the macro from splitting it at the commas inside
    // the braces.
    EXPECT_EQ(sets({a, b, a}), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(sets({b, a, a, a}), (std::vector<bool>{true, false, false, true}));
    // Two empty optionals compare equal, so an entry needs its own check for a path; by comparison
    // alone the last empty one would pass as the final monitor of a source.
    EXPECT_EQ(sets({std::nullopt, a, std::nullopt}), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(sets_its_source({a}, 1));
}

// ---- HDR ------------------------------------------------------------------------------------

// The newer read tells HDR by the active colour mode (wide colour is not HDR), the older one by
// its enabled bit; each keeps the pair it came with.
TEST(HdrStateRead, ByEachReadsOwnFields) {
    struct Case {
        const char* what;
        HdrState state;
        HdrState expected;
    };
    // HdrState holds the request pair, whether the monitor has HDR and whether it is on. For the
    // newer read only mode 2 gives true for the last; 1 and 0 both give false.
    const Case cases[] = {
        {"HDR on", hdr_state(AdvancedColorInfo2Read{true, 2}), {HdrRequests::Newer, true, true}},
        {"HDR off", hdr_state(AdvancedColorInfo2Read{true, 0}), {HdrRequests::Newer, true, false}},
        {"wide colour is not HDR", hdr_state(AdvancedColorInfo2Read{true, 1}), {HdrRequests::Newer, true, false}},
        {"a monitor without HDR", hdr_state(AdvancedColorInfo2Read{false, 0}), {HdrRequests::Newer, false, false}},
        {"the older read, on", hdr_state(AdvancedColorInfoRead{true, true}), {HdrRequests::Older, true, true}},
        {"the older read, off", hdr_state(AdvancedColorInfoRead{true, false}), {HdrRequests::Older, true, false}},
        {"the older read, without HDR",
         hdr_state(AdvancedColorInfoRead{false, false}),
         {HdrRequests::Older, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state, c.expected) << c.what;
    }
}

// false and nothing must stay apart: false is HDR switched off on a monitor that has it, nothing
// means there is no HDR state to keep.
TEST(CapturedHdr, IsTheStateOfAMonitorThatHasHdr) {
    EXPECT_EQ(captured_hdr({HdrRequests::Newer, true, false}), false);
    EXPECT_EQ(captured_hdr({HdrRequests::Older, true, true}), true);
    EXPECT_EQ(captured_hdr({HdrRequests::Newer, false, false}), std::nullopt);
    // The support flag outweighs the on flag, so even a state that claims to be on gives nothing.
    EXPECT_EQ(captured_hdr({HdrRequests::Older, false, true}), std::nullopt);
}

TEST(PlanHdr, SwitchesOnlyWhatNeedsItWithThePairThatRead) {
    struct Case {
        const char* what;
        bool wanted_on;
        Result<HdrState> read;
        bool can_set;
        std::optional<HdrChange> change;  // nothing: fails with `error`
        std::string error;
    };
    // The starting states mix both request pairs, so a plan that always named the same pair would
    // fail.
    const HdrState newer_off{HdrRequests::Newer, true, false};
    const HdrState older_on{HdrRequests::Older, true, true};
    const HdrState without{HdrRequests::Older, false, false};
    // HdrChange holds whether to switch, the wanted state and the pair taken over from the
    // reading, which is filled in even when nothing is switched: older_on with on wanted gives
    // {false, true, Older}. A monitor without HDR counts as off, so wanting off succeeds there.
    // Wanting on is refused, and that refusal comes before the one for a missing set function.
    const Case cases[] = {
        {"on", true, newer_off, true, HdrChange{true, true, HdrRequests::Newer}, ""},
        {"off, with the older pair", false, older_on, true, HdrChange{true, false, HdrRequests::Older}, ""},
        {"already on", true, older_on, true, HdrChange{false, true, HdrRequests::Older}, ""},
        {"already off, no set function needed", false, newer_off, false, HdrChange{false, false, HdrRequests::Newer},
         ""},
        {"off from a monitor without HDR: it is", false, without, true, HdrChange{false, false, HdrRequests::Older},
         ""},
        {"on from a monitor without HDR", true, without, true, std::nullopt, "Monitor unterstützt kein HDR"},
        {"without HDR, and without the set function", true, without, false, std::nullopt,
         "Monitor unterstützt kein HDR"},
        {"a change without the set function", true, newer_off, false, std::nullopt, NO_SET_FUNCTION},
        {"the read failed", true, device_info_get_failed(ADVANCED_COLOR_INFO_REQUEST, INVALID_PARAMETER), true,
         std::nullopt,
         "DisplayConfigGetDeviceInfo (AdvancedColorInfo) fehlgeschlagen: Falscher Parameter. (0x80070057)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<HdrChange> planned = plan_hdr(c.wanted_on, c.read, c.can_set);
        if (c.change) {
            ASSERT_TRUE(planned.ok()) << planned.error();
            EXPECT_EQ(planned.value(), *c.change);
        } else {
            ASSERT_FALSE(planned.ok());
            EXPECT_EQ(planned.error(), c.error);
        }
    }
}

TEST(HdrOutcome, IsTheStateReadBackWhenItIsTheWantedOne) {
    struct Case {
        bool wanted_on;
        Result<HdrState> read_back;
        std::string line;
    };
    const std::string id = "DISPLAY\\BOE0866\\2";
    // The on flag read back decides, so a monitor without HDR satisfies a wish for off. When the
    // flag differs, the error names the state found: on wanted but off read back ends in "aus",
    // the reverse in "an".
    const Case cases[] = {
        {true, HdrState{HdrRequests::Newer, true, true}, "HDR für DISPLAY\\BOE0866\\2 eingeschaltet"},
        {false, HdrState{HdrRequests::Older, true, false}, "HDR für DISPLAY\\BOE0866\\2 ausgeschaltet"},
        {false, HdrState{HdrRequests::Newer, false, false}, "HDR für DISPLAY\\BOE0866\\2 ausgeschaltet"},
        {true, HdrState{HdrRequests::Older, true, false},
         "Fehler beim Setzen von HDR für DISPLAY\\BOE0866\\2: HDR ist nach dem Setzen aus"},
        {false, HdrState{HdrRequests::Newer, true, true},
         "Fehler beim Setzen von HDR für DISPLAY\\BOE0866\\2: HDR ist nach dem Setzen an"},
        {true, device_info_get_failed(ADVANCED_COLOR_INFO_REQUEST, INVALID_PARAMETER),
         "Fehler beim Setzen von HDR für DISPLAY\\BOE0866\\2: DisplayConfigGetDeviceInfo (AdvancedColorInfo) "
         "fehlgeschlagen: Falscher Parameter. (0x80070057)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hdr_line(id, hdr_outcome(c.wanted_on, c.read_back)).message(), c.line);
    }
    // The set request itself failed here, so no state is read back and its error goes straight
    // into the line.
    EXPECT_EQ(
        hdr_line(id, device_info_set_failed(HDR_STATE_REQUEST, "Nicht unterstützt (0x80070032)")).message(),
        "Fehler beim Setzen von HDR für DISPLAY\\BOE0866\\2: DisplayConfigSetDeviceInfo (HdrState) fehlgeschlagen: "
        "Nicht unterstützt (0x80070032)");
    // A value is shown in the log as every value is: a control character as an escape.
    EXPECT_EQ(hdr_line("A\nB", true).message(), "HDR für A\\nB eingeschaltet");
}

}  // namespace
}  // namespace veyra
