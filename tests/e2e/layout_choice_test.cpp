// Named layouts to switch between, end to end: veyra.exe --layout with and without a veyra in the
// tray, the hand-over of --save-current, data of the wrong kind sent to the watcher window, and the
// tray's submenu "Anordnung" as its pixels show it.
#include <windows.h>

#include <gtest/gtest.h>

#include "config/config_format.hpp"
#include "tray_support.hpp"
#include "watcher/instance_request.hpp"

namespace veyra::tests {
namespace {

const std::string OTHER_MONITOR = R"(DISPLAY\SAM7101\5&1A2B3C&0&UID4354)";
const std::string MANUAL_APPLY = "Wende Konfiguration an (Auslöser: manuell)";
const std::string TRAY_CREATED = "Tray-Icon erstellt";

std::string layout_set() {
    return "Anordnung für 1 Monitor(e) gesetzt, Hauptbildschirm " + WINE_MONITOR;
}

LayoutConfig one_monitor(std::optional<std::string> name, std::uint8_t setonstart = 1) {
    LayoutConfig layout{setonstart, 1, WINE_MONITOR, {{WINE_MONITOR, 0, 0}}};
    layout.name = std::move(name);
    return layout;
}

// Wine's monitor at the desktop's size, and layouts: three of it ("Schreibtisch", which is not set
// at start, "TV", written with its monitor elsewhere than (0, 0), and one without a name), and
// "Büro" with a monitor that is not there.
Config layouts_config(Size desktop) {
    Config config{GlobalConfig{}, {{WINE_MONITOR, 1, 1, desktop.width, desktop.height}}};
    LayoutConfig office{1, 1, WINE_MONITOR, {{WINE_MONITOR, 0, 0}, {OTHER_MONITOR, 0, 0, false}}};
    office.name = "Büro";
    LayoutConfig tv = one_monitor("TV");
    tv.positions[0] = {WINE_MONITOR, 100, 50};
    config.layouts = {one_monitor("Schreibtisch", 0), tv, one_monitor(std::nullopt), office};
    return config;
}

std::vector<std::string> tail(const std::vector<std::string>& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

// Without a veyra in the tray the layout is applied once, as --apply-now applies (the trigger
// "Start", whose flag the layout in force has), or nothing at all.
TEST(LayoutFlag, WithoutARunningVeyraAppliesTheLayoutOnceOrSaysWhyNot) {
    const Size desktop = desktop_size();
    const std::string stored = render_config(layouts_config(desktop)).value();
    const std::vector<std::string> applied = {"Wende Konfiguration an (Auslöser: Start)", ONE_MONITOR,
                                              "Topologie 'extend' erfolgreich gesetzt", resolution_set(desktop)};
    std::vector<std::string> applied_with_layout = applied;
    applied_with_layout.push_back(layout_set());
    struct Case {
        const char* what;
        std::vector<std::wstring> arguments;
        DWORD exit_code;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"--apply-now: the first layout, which is not set at start", {L"--apply-now"}, 0, applied},
        {"the second, in force, and set at start", {L"--layout", L"tv"}, 0, applied_with_layout},
        {"an unknown name", {L"--layout", L"Sofa"}, 1, {"Keine Anordnung namens 'Sofa'"}},
        {"the shown name of a layout without one is no name",
         {L"--layout", L"Anordnung 3"},
         1,
         {"Keine Anordnung namens 'Anordnung 3'"}},
        {"a layout of other monitors, named in other ASCII case",
         {L"--layout", L"BüRO"},
         1,
         {"Anordnung 'Büro' passt nicht zu den angeschlossenen Monitoren"}},
        {"a letter beyond ASCII in another case is another name",
         {L"--layout", L"BÜro"},
         1,
         {"Keine Anordnung namens 'BÜro'"}},
        {"no name", {L"--apply-now", L"--layout"}, 1, {"--layout braucht einen Namen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VeyraHome home;
        write_bytes(home.config_file(), stored);
        EXPECT_EQ(home.run(c.arguments), c.exit_code);
        EXPECT_EQ(home.log_messages(), c.lines);
        EXPECT_EQ(read_bytes(home.config_file()), stored);
        EXPECT_EQ(desktop_size(), desktop);
    }
}

class RunningTray : public TrayRun {
protected:
    void start_with(const Config& config) {
        write_bytes(home_.config_file(), render_config(config).value());
        start();
        ASSERT_TRUE(wait_for_icon());
        // The icon shows a moment before its line reaches the log; the lines counted below follow it.
        ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));
    }

    // Runs a second veyra.exe with the arguments, and the lines the first logs then.
    std::vector<std::string> request(const std::vector<std::wstring>& arguments, std::size_t lines,
                                     DWORD exit_code = 0) {
        const std::size_t before = home_.log_messages().size();
        EXPECT_EQ(home_.run(arguments), exit_code);
        return tail(wait_for_log_size(before + lines), before);
    }

    // veyra's submenu "Anordnung", opened from the icon, and then closed again.
    std::optional<Image> submenu_image() {
        const HWND menu = open_menu();
        if (menu == nullptr) {
            return std::nullopt;
        }
        std::optional<OpenSubmenu> submenu = hover_submenu(veyra_->id(), menu, MenuRow::Layouts);
        click_at(NEUTRAL_POINT);
        wait_for_no_menu(veyra_->id());
        move_mouse_away();
        return submenu ? std::optional(submenu->image) : std::nullopt;
    }

    // A plain program's submenu of the same rows.
    std::optional<Image> reference_submenu(const std::vector<std::wstring>& rows) const {
        const ReferenceMenu reference(tray_icon_centre(desktop_, 1), tray_menu_rows(false, rows));
        std::optional<OpenSubmenu> submenu = reference.open_submenu(MenuRow::Layouts);
        move_mouse_away();
        return submenu ? std::optional(submenu->image) : std::nullopt;
    }
};

// The running veyra logs the request and carries it out as its menu row would; the second start
// ends with 0 and logs nothing itself.
TEST_F(RunningTray, TakesLayoutAndSaveCurrentRequestsFromASecondStart) {
    start_with(layouts_config(desktop_));
    const std::vector<std::string> applied = {MANUAL_APPLY, ONE_MONITOR, "Topologie 'extend' erfolgreich gesetzt",
                                              resolution_set(desktop_), layout_set()};
    std::vector<std::string> expected = {"Anordnung 'tv' angefordert"};
    expected.insert(expected.end(), applied.begin(), applied.end());
    EXPECT_EQ(request({L"--layout", L"tv"}, expected.size()), expected);

    EXPECT_EQ(request({L"--layout", L"Sofa"}, 2),
              (std::vector<std::string>{"Anordnung 'Sofa' angefordert", "Keine Anordnung namens 'Sofa'"}));
    EXPECT_EQ(request({L"--layout", L"Büro"}, 2),
              (std::vector<std::string>{"Anordnung 'Büro' angefordert",
                                        "Anordnung 'Büro' passt nicht zu den angeschlossenen Monitoren"}));
    // Without a name nothing is handed over; a name longer than any layout's is none of them.
    EXPECT_EQ(request({L"--layout"}, 1, 1), std::vector<std::string>{"--layout braucht einen Namen"});
    const std::wstring long_name(129, L'x');
    EXPECT_EQ(request({L"--layout", long_name}, 1, 1),
              std::vector<std::string>{"Keine Anordnung namens '" + std::string(129, 'x') + "'"});

    // The capture goes into the layout in force, "TV", which keeps its name and place.
    EXPECT_EQ(request({L"--save-current"}, 2),
              (std::vector<std::string>{"Aktuelle Anordnung übernehmen angefordert",
                                        "Aktuelle Anordnung von 1 Monitor(e) übernommen"}));
    Config expected_config = layouts_config(desktop_);
    expected_config.monitors[0].refresh = 60;
    expected_config.monitors[0].rotation = 0;
    expected_config.layouts[1].positions[0] = {WINE_MONITOR, 0, 0};
    EXPECT_EQ(parse_config(read_bytes(home_.config_file())).value(), expected_config);

    // A second start without a flag that hands over still only says that one runs.
    EXPECT_EQ(request({L"--apply-now"}, 1), std::vector<std::string>{SECOND_INSTANCE});
}

// The watcher window takes a request by its type and size alone: data of another kind is refused
// and leaves no trace. The good request sent after the bad ones logs first: none of them came
// before it.
TEST_F(RunningTray, IgnoresCopyDataOfTheWrongTypeOrSize) {
    start_with(layouts_config(desktop_));
    const HWND watcher = wait_for_watcher_window(*veyra_);
    ASSERT_NE(watcher, nullptr);
    const std::u16string name = u"TV";
    const std::u16string too_long(MAX_REQUEST_NAME_UNITS + 1, u'x');
    const auto send = [&](std::uint64_t type, const void* data, DWORD size) {
        COPYDATASTRUCT copy{static_cast<ULONG_PTR>(type), size, const_cast<void*>(data)};
        return SendMessageW(watcher, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    };
    struct Bad {
        const char* what;
        std::uint64_t type;
        const void* data;
        DWORD size;
    };
    const Bad bad[] = {
        {"a layout's name of an odd size", LAYOUT_REQUEST, name.data(), 3},
        {"a layout without a name", LAYOUT_REQUEST, name.data(), 0},
        {"a name longer than any", LAYOUT_REQUEST, too_long.data(), static_cast<DWORD>(2 * too_long.size())},
        {"save current with data", SAVE_CURRENT_REQUEST, name.data(), 4},
        {"another type", LAYOUT_REQUEST + 1, name.data(), 4},
        {"no type", 0, nullptr, 0},
    };
    const std::size_t before = home_.log_messages().size();
    for (const Bad& b : bad) {
        EXPECT_EQ(send(b.type, b.data, b.size), FALSE) << b.what;
    }
    EXPECT_EQ(send(LAYOUT_REQUEST, name.data(), 4), TRUE);
    const std::vector<std::string> lines = tail(wait_for_log_size(before + 6), before);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Anordnung 'TV' angefordert");
    EXPECT_EQ(lines.back(), layout_set());
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_EQ(close_tray_instance(*veyra_), 0u);
}

// "Anordnung" lists the layouts that fit the connected monitors, the one in force with a radio
// check, and is greyed when none fits; its pixels are held against a plain program's submenu of
// the same rows. A row chosen makes its layout the one in force and applies.
TEST_F(RunningTray, TheSubmenuListsTheLayoutsThatFitWithTheOneInForceChecked) {
    Config none_fits = layouts_config(desktop_);
    none_fits.layouts = {none_fits.layouts[3]};
    start_with(none_fits);
    {
        const HWND menu = open_menu();
        ASSERT_NE(menu, nullptr);
        const std::optional<Image> greyed = settled_capture(menu);
        ASSERT_TRUE(click_at(NEUTRAL_POINT));
        ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
        ASSERT_TRUE(move_mouse_away());
        const ReferenceMenu reference(tray_icon_centre(desktop_, 1), tray_menu_rows());
        ASSERT_TRUE(greyed && reference.image());
        EXPECT_TRUE(*greyed == *reference.image())
            << "mean difference " << mean_difference(*greyed, *reference.image());
    }

    // The new file takes effect with "Jetzt anwenden".
    write_bytes(home_.config_file(), render_config(layouts_config(desktop_)).value());
    std::size_t before = home_.log_messages().size();
    choose(Row::Apply);
    ASSERT_EQ(wait_for_log_size(before + 6).back(), layout_set());
    const std::vector<std::wstring> first = {L"@Schreibtisch", L"TV", L"Anordnung 3"};
    {
        const HWND menu = open_menu();
        ASSERT_NE(menu, nullptr);
        const std::optional<Image> top = settled_capture(menu);
        ASSERT_TRUE(click_at(NEUTRAL_POINT));
        ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
        ASSERT_TRUE(move_mouse_away());
        const ReferenceMenu reference(tray_icon_centre(desktop_, 1), tray_menu_rows(false, first));
        ASSERT_TRUE(top && reference.image());
        EXPECT_TRUE(*top == *reference.image()) << "mean difference " << mean_difference(*top, *reference.image());
    }
    const std::optional<Image> shown = submenu_image();
    ASSERT_TRUE(shown) << "the submenu did not open";
    struct Reference {
        const char* what;
        std::vector<std::wstring> rows;
        bool same;
    };
    for (const Reference& reference :
         {Reference{"the same rows", first, true},
          Reference{"a check mark instead of the radio check", {L"*Schreibtisch", L"TV", L"Anordnung 3"}, false},
          Reference{"the radio check on another row", {L"Schreibtisch", L"@TV", L"Anordnung 3"}, false},
          Reference{"no check", {L"Schreibtisch", L"TV", L"Anordnung 3"}, false}}) {
        SCOPED_TRACE(reference.what);
        const std::optional<Image> image = reference_submenu(reference.rows);
        ASSERT_TRUE(image) << "the reference's submenu did not open";
        EXPECT_EQ(*image == *shown, reference.same) << "mean difference " << mean_difference(*image, *shown);
    }

    // Chosen from outside: the check moves with the layout in force.
    before = home_.log_messages().size();
    EXPECT_EQ(home_.run({L"--layout", L"TV"}), 0u);
    ASSERT_EQ(wait_for_log_size(before + 6).back(), layout_set());
    const std::optional<Image> tv = submenu_image();
    const std::optional<Image> tv_reference = reference_submenu({L"Schreibtisch", L"@TV", L"Anordnung 3"});
    ASSERT_TRUE(tv && tv_reference);
    EXPECT_TRUE(*tv == *tv_reference) << "mean difference " << mean_difference(*tv, *tv_reference);

    // Chosen in the submenu: the layout without a name, by the name it is shown by.
    const HWND menu = open_menu();
    ASSERT_NE(menu, nullptr);
    const std::optional<OpenSubmenu> submenu = hover_submenu(veyra_->id(), menu, MenuRow::Layouts);
    ASSERT_TRUE(submenu);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(submenu->window, &rect));
    before = home_.log_messages().size();
    ASSERT_TRUE(click_at(submenu_row_centre(rect, 2)));
    ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
    ASSERT_TRUE(move_mouse_away());
    const std::vector<std::string> chosen = {"Tray: Anordnung 'Anordnung 3' ausgewählt",
                                             MANUAL_APPLY,
                                             ONE_MONITOR,
                                             "Topologie 'extend' erfolgreich gesetzt",
                                             resolution_set(desktop_),
                                             layout_set()};
    EXPECT_EQ(tail(wait_for_log_size(before + chosen.size()), before), chosen);
    const std::optional<Image> third = submenu_image();
    const std::optional<Image> third_reference = reference_submenu({L"Schreibtisch", L"TV", L"@Anordnung 3"});
    ASSERT_TRUE(third && third_reference);
    EXPECT_TRUE(*third == *third_reference) << "mean difference " << mean_difference(*third, *third_reference);
    choose(Row::Quit);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
}

}  // namespace
}  // namespace veyra::tests
