// The tray as a person meets it: the real program in tray mode on the Wine desktop, seen
// through screenshots and driven with the mouse (xdotool).
#include <windows.h>
#include <dbt.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "config/config_format.hpp"
#include "shortcut_support.hpp"
#include "tray_support.hpp"

namespace veyra::tests {
namespace {

const std::string TRAY_CREATED = "Tray-Icon erstellt";
const std::string QUIT_CHOSEN = "Tray: 'Beenden' ausgewählt";
const std::string EDIT_CONFIG_CHOSEN = "Tray: 'Konfiguration bearbeiten' ausgewählt";
const std::string SHOW_LOG_CHOSEN = "Tray: 'Protokoll anzeigen' ausgewählt";
const std::string MANUAL_APPLY = "Wende Konfiguration an (Auslöser: manuell)";
const std::string ICON_FAILURE = "Konnte Tray-Icon nicht erstellen: Icon-Ressource: ";

std::vector<std::string> tail(const std::vector<std::string>& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

void broadcast_taskbar_created() {
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
}

using Tray = TrayRun;

TEST_F(Tray, TheIconAppearsAboutFourSecondsAfterStartAndBeendenTakesItAway) {
    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
    start();

    // Every 20 ms: when the watcher window, the log line and the icon were first seen.
    ULONGLONG window_at = 0;
    ULONGLONG line_at = 0;
    ULONGLONG icon_at = 0;
    std::optional<TrayPicture> at_window;
    std::vector<std::string> messages;
    ASSERT_TRUE(poll_until(
        [&] {
            const ULONGLONG now = GetTickCount64() - started_;
            if (window_at == 0 && wait_for_watcher_window(*veyra_, 0) != nullptr) {
                window_at = now;
                at_window = capture_tray(desktop_);
            }
            if (line_at == 0 && count(home_.log_messages(), TRAY_CREATED) == 1) {
                line_at = now;
                messages = home_.log_messages();
            }
            if (icon_at == 0 && capture_tray(desktop_).shows(1, icon_.get())) {
                icon_at = now;
            }
            return line_at != 0 && icon_at != 0;
        },
        10000));
    ASSERT_NE(window_at, 0u);

    // Right after start-up, with the watcher in place, there is no icon and no bar at all.
    ASSERT_TRUE(at_window);
    EXPECT_FALSE(at_window->shows(1, icon_.get()));
    EXPECT_TRUE(at_window->slot_is_plain(1));
    // The 4000 ms timer starts once the watcher window exists. Measured here: window after about
    // 0.6 s (the start-up apply waits 500 ms after its topology step), line and icon after about 4.6 s.
    // The start-up before the window takes longer on a busy machine, so only the timer is held to
    // a bound from above.
    EXPECT_GE(line_at, 3900u);
    EXPECT_GE(line_at - window_at, 3900u);
    EXPECT_LE(line_at - window_at, 4700u);
    EXPECT_GE(icon_at, 3900u);
    EXPECT_LE(icon_at, line_at + 500);
    const std::vector<std::string> startup = {
        "veyra gestartet",
        "Wende Konfiguration an (Auslöser: Start)",
        ONE_MONITOR,
        "Topologie 'extend' erfolgreich gesetzt",
        resolution_set(desktop_),
        "Geräteänderungs-Benachrichtigungen registriert",
        TRAY_CREATED,
    };
    EXPECT_EQ(messages, startup);

    // The comparison that found the icon does not pass another one.
    const TrayPicture shown = capture_tray(desktop_);
    const Image other = draw_icon(LoadIconW(nullptr, IDI_APPLICATION), 16, shown.background());
    EXPECT_GT(mean_difference(shown.slot(1), other), ICON_TOLERANCE);
    EXPECT_TRUE(shown.slot_is_plain(2));

    choose(Row::Quit);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
    // A run that uses none of the other rows logs its start, the choice and its end, nothing more,
    // and leaves config.toml as it was.
    std::vector<std::string> whole_run = startup;
    whole_run.insert(whole_run.end(), {QUIT_CHOSEN, "veyra beendet"});
    EXPECT_EQ(home_.log_messages(), whole_run);
    EXPECT_EQ(read_bytes(home_.config_file()), config_with_monitor(WINE_MONITOR, desktop_));
    // Under Wine the shell also drops the icon of a window that is gone, so this shows what the
    // user sees, not who removed it.
    EXPECT_TRUE(poll_until([&] { return capture_tray(desktop_).slot_is_plain(1); }, 3000));
    EXPECT_FALSE(capture_tray(desktop_).shows(1, icon_.get()));
}

// Without layouts, "Anordnung" is greyed.
TEST_F(Tray, EitherButtonOpensTheMenuWithItsSevenRows) {
    ASSERT_FALSE(std::filesystem::exists(startup_shortcut())) << "veyra.lnk was left by an earlier test";
    start();
    ASSERT_TRUE(wait_for_icon());
    const POINT cursor = tray_icon_centre(desktop_, 1);

    std::optional<Image> left_menu;
    for (const int button : {1, 3}) {
        SCOPED_TRACE(button == 1 ? "left button" : "right button");
        const HWND menu = open_menu(button);
        ASSERT_NE(menu, nullptr);
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(menu, &rect));
        const std::optional<Image> image = settled_capture(menu);
        ASSERT_TRUE(image);
        const char* file = std::getenv("VEYRA_TRAY_SCREENSHOT");
        if (file != nullptr && rect.bottom <= cursor.y - 8) {
            // For the README (scripts/tray-screenshot): the corner with the icon and its menu,
            // from a menu that leaves the whole icon in sight.
            const LONG right = static_cast<LONG>(desktop_.width);
            const LONG bottom = static_cast<LONG>(desktop_.height);
            save_bmp(capture_screen({right - 240, rect.top - 8, right, bottom}), file);
        }
        ASSERT_TRUE(click_at(NEUTRAL_POINT));  // a click elsewhere closes the menu
        ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
        ASSERT_TRUE(move_mouse_away());

        const ReferenceMenu reference(cursor, tray_menu_rows());
        ASSERT_TRUE(reference.image());
        const RECT expected = reference.rect();
        EXPECT_EQ(rect.left, expected.left);
        EXPECT_EQ(rect.right, expected.right);
        EXPECT_EQ(rect.bottom - rect.top, expected.bottom - expected.top);
        // TPM_BOTTOMALIGN puts the bottom at the cursor, kept above the work area's end, which
        // excludes the tray bar. A process learns of the bar's work area only a while after the
        // bar appeared, so an early first menu of veyra's may still reach down to the cursor.
        EXPECT_TRUE(rect.bottom == expected.bottom || rect.bottom == cursor.y) << rect.bottom;
        EXPECT_TRUE(*image == *reference.image()) << "mean difference " << mean_difference(*image, *reference.image());
        if (button == 1) {
            left_menu = image;
        }
    }

    // The comparison tells menus apart whose rows differ, at the same size.
    struct Other {
        const char* what;
        std::vector<std::wstring> rows;
    };
    const auto changed = [](std::size_t row, const wchar_t* text) {
        std::vector<std::wstring> rows = tray_menu_rows();
        rows[row] = text;
        return rows;
    };
    std::vector<std::wstring> swapped = tray_menu_rows();
    std::swap(swapped[5], swapped[6]);
    std::vector<std::wstring> separator_higher = tray_menu_rows();
    std::swap(separator_higher[7], separator_higher[8]);
    std::vector<std::wstring> no_submenu = changed(2, L"~Anordnung");
    no_submenu.erase(no_submenu.begin() + 3);  // its end
    const Other others[] = {
        {"rows swapped", swapped},
        {"separator one row higher", separator_higher},
        {"one letter changed", changed(9, L"Beendet")},
        {"another letter changed", changed(5, L"Konfiguration bearbeitet")},
        {"a check mark", tray_menu_rows(true)},
        {"the check mark on another row", changed(6, L"*Protokoll anzeigen")},
        {"the submenu not greyed", changed(2, L">Anordnung")},
        {"a greyed command instead of the submenu", no_submenu},
    };
    for (const Other& other : others) {
        SCOPED_TRACE(other.what);
        const ReferenceMenu reference(cursor, other.rows);
        ASSERT_TRUE(reference.image());
        EXPECT_EQ(reference.image()->width, left_menu->width);
        EXPECT_EQ(reference.image()->height, left_menu->height);
        EXPECT_FALSE(*reference.image() == *left_menu);
    }
    // Opening and closing the menu chose nothing.
    EXPECT_EQ(home_.log_messages().back(), TRAY_CREATED);
}

TEST_F(Tray, JetztAnwendenAppliesTheEditedFileAndTheDefaultsForABrokenOne) {
    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
    start();
    ASSERT_TRUE(wait_for_icon());
    // The icon shows a moment before its line reaches the log; the lines counted below follow it.
    ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));

    // The manual trigger sets topology and resolution whatever the flags say. Wine's joint change
    // reports success without a change, so the read-back sends the monitor the per-monitor way,
    // which really resizes the desktop.
    const Size edited_size{1024, 768};
    ASSERT_NE(desktop_, edited_size);
    const std::string edited =
        "[config]\nmode = \"clone\"\nsetonstart = 0\nsetonchange = 0\n\n[[monitors]]\n"
        "deviceid = '" +
        WINE_MONITOR +
        "'\nsetonstart = 0\nsetonchange = 0\nwidth = 1024\n"
        "height = 768\n";
    write_bytes(home_.config_file(), edited);
    std::size_t before = home_.log_messages().size();
    choose(Row::Apply);
    const std::vector<std::string> applied = {
        APPLY_CHOSEN,
        MANUAL_APPLY,
        ONE_MONITOR,
        "Topologie 'clone' erfolgreich gesetzt",
        "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber " + WINE_MONITOR + " läuft mit " +
            size_text(desktop_) + " statt 1024x768, falle auf ChangeDisplaySettingsExW zurück",
        resolution_set(edited_size),
    };
    EXPECT_EQ(tail(wait_for_log_size(before + applied.size()), before), applied);
    EXPECT_EQ(read_bytes(home_.config_file()), edited);
    EXPECT_EQ(desktop_size(), edited_size);

    const std::string broken = "[config]\nmode = 'clone\n";
    write_bytes(home_.config_file(), broken);
    before = home_.log_messages().size();
    choose(Row::Apply);
    const auto messages = wait_for_log_size(before + 8);
    const auto backups = backups_in(home_.data_folder());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(read_bytes(backups[0]), broken);
    const std::vector<std::string> defaults = {
        APPLY_CHOSEN,
        "Fehler beim Parsen von config.toml (Error while parsing literal string: control characters other than TAB "
        "(U+0009) are explicitly prohibited (Zeile 2, Spalte 14)), verwende Standard-Konfiguration",
        MANUAL_APPLY,
        ONE_MONITOR,
        // The monitor is new again, at the size the edited file gave it.
        "Neuer Monitor erkannt: " + WINE_MONITOR + " (" + size_text(edited_size) + ") - füge Standard-Eintrag hinzu",
        "Fehlerhafte config.toml gesichert als " + utf8(backups[0]),
        "Topologie 'extend' erfolgreich gesetzt",
        resolution_set(edited_size),
    };
    EXPECT_EQ(tail(messages, before), defaults);
    EXPECT_EQ(read_bytes(home_.config_file()), config_with_monitor(WINE_MONITOR, edited_size));
}

// The row takes what stands on the screen into config.toml and applies nothing: an edited file
// is read first, the entry keeps its flags, and no copy is made. Either button opens the menu for it.
TEST_F(Tray, AktuelleAnordnungUebernehmenSavesTheCurrentLayoutAndAppliesNothing) {
    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
    start();
    ASSERT_TRUE(wait_for_icon());
    // The icon shows a moment before its line reaches the log; the lines counted below follow it.
    ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));
    // As veyra writes it, so that a save has nothing of the user's to keep beside it.
    const std::string edited = render_config(Config{{"clone", 0, 1}, {{WINE_MONITOR, 1, 0, 1024, 768}}}).value();
    write_bytes(home_.config_file(), edited);

    const std::vector<std::string> captured = {
        "Tray: 'Aktuelle Anordnung übernehmen' ausgewählt",
        "Aktuelle Anordnung von 1 Monitor(e) übernommen",
    };
    for (const int button : {1, 3}) {
        SCOPED_TRACE(button == 1 ? "left button" : "right button");
        const std::size_t before = home_.log_messages().size();
        choose(Row::SaveCurrent, button);
        EXPECT_EQ(tail(wait_for_log_size(before + captured.size()), before), captured);
        Config expected{{"extend", 0, 1}, {{WINE_MONITOR, 1, 0, desktop_.width, desktop_.height}}};
        expected.monitors[0].refresh = 60;
        expected.monitors[0].rotation = 0;
        expected.layouts = {{1, 1, WINE_MONITOR, {{WINE_MONITOR, 0, 0}}}};
        EXPECT_EQ(parse_config(read_bytes(home_.config_file())).value(), expected);
        EXPECT_EQ(desktop_size(), desktop_);
    }
    EXPECT_EQ(backups_in(home_.data_folder(), "config.").size(), 1u);  // config.toml alone
}

// The row's capture whose save fails (config.toml is read-only) says so, and no line says that
// the layout was taken: the lines of the next row chosen follow the failure at once.
TEST_F(Tray, AktuelleAnordnungUebernehmenOntoAReadOnlyFileSaysThatItCouldNotWrite) {
    const std::string stored = config_with_monitor(WINE_MONITOR, desktop_);
    write_bytes(home_.config_file(), stored);
    ASSERT_TRUE(SetFileAttributesW(home_.config_file().c_str(), FILE_ATTRIBUTE_READONLY));
    start();
    ASSERT_TRUE(wait_for_icon());
    ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));
    const std::size_t before = home_.log_messages().size();
    choose(Row::SaveCurrent);
    ASSERT_GE(tail(wait_for_log_size(before + 2), before).size(), 2u);
    choose(Row::Quit);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);

    const auto lines = tail(home_.log_messages(), before);
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Tray: 'Aktuelle Anordnung übernehmen' ausgewählt");
    EXPECT_EQ(lines[1].rfind("Konnte config.toml nicht schreiben: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("(os error 5)"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], QUIT_CHOSEN);
    EXPECT_EQ(lines[3], "veyra beendet");
    EXPECT_EQ(read_bytes(home_.config_file()), stored);
    EXPECT_TRUE(SetFileAttributesW(home_.config_file().c_str(), FILE_ATTRIBUTE_NORMAL));
}

// Under Wine neither .toml nor .log has a program of its own, so both open in Notepad, whose
// window bears the file's name and whose edit control holds its text. The editor is not waited
// for: a second row works while the first editor is still open.
TEST_F(Tray, KonfigurationBearbeitenAndProtokollAnzeigenOpenTheFileInAnEditor) {
    const std::string config = config_with_monitor(WINE_MONITOR, desktop_);
    write_bytes(home_.config_file(), config);
    start();
    ASSERT_TRUE(wait_for_icon());
    // The icon shows a moment before its line reaches the log; the lines counted below follow it.
    ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));

    // Wine's Notepad reads a file without a byte-order mark in the ANSI code page, a character for
    // each byte: its text turned back into that code page is the file's bytes.
    const auto shown_as_file = [](HWND editor) {
        std::wstring text = edit_control_text(editor).value_or(L"(no edit control)");
        std::erase(text, L'\r');
        const int size = static_cast<int>(text.size());
        std::string bytes(text.size() * 2, '\0');
        bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(),
                                                                  static_cast<int>(bytes.size()), nullptr, nullptr)));
        return bytes;
    };
    std::size_t before = home_.log_messages().size();
    choose(Row::EditConfig);
    const HWND config_editor = wait_for_titled_window(L"config.toml - Notepad");
    ASSERT_NE(config_editor, nullptr) << "no editor showed config.toml";
    EXPECT_EQ(shown_as_file(config_editor), config);

    choose(Row::ShowLog);
    const HWND log_editor = wait_for_titled_window(L"veyra.log - Notepad");
    ASSERT_NE(log_editor, nullptr) << "no editor showed veyra.log";
    EXPECT_TRUE(IsWindow(config_editor));
    // The log's own line for the row is in it already.
    EXPECT_EQ(log_messages_in(shown_as_file(log_editor)), home_.log_messages());
    EXPECT_EQ(tail(home_.log_messages(), before), (std::vector<std::string>{EDIT_CONFIG_CHOSEN, SHOW_LOG_CHOSEN}));
    EXPECT_TRUE(close_window(log_editor));
    EXPECT_TRUE(close_window(config_editor));

    // Deleted meanwhile: the configuration veyra runs with is saved first, with no line of its own.
    std::filesystem::remove(home_.config_file());
    before = home_.log_messages().size();
    choose(Row::EditConfig);
    const HWND saved_editor = wait_for_titled_window(L"config.toml - Notepad");
    ASSERT_NE(saved_editor, nullptr) << "no editor showed the saved config.toml";
    EXPECT_EQ(read_bytes(home_.config_file()), config);
    EXPECT_EQ(shown_as_file(saved_editor), config);
    EXPECT_EQ(tail(home_.log_messages(), before), std::vector<std::string>{EDIT_CONFIG_CHOSEN});
    EXPECT_TRUE(close_window(saved_editor));

    // Deleted, and no save can take its place (a folder stands at the save's temporary name):
    // the save says why, and the file that is not there is not opened, with the reason.
    std::filesystem::remove(home_.config_file());
    std::filesystem::create_directory(home_.config_file().wstring() + L".tmp");
    before = home_.log_messages().size();
    choose(Row::EditConfig);
    const std::vector<std::string> failed = tail(wait_for_log_size(before + 3), before);
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[0], EDIT_CONFIG_CHOSEN);
    EXPECT_EQ(failed[1].rfind("Konnte config.toml nicht schreiben: ", 0), 0u) << failed[1];
    const std::string not_opened = "Konnte " + utf8(home_.config_file()) + " nicht öffnen: ";
    EXPECT_EQ(failed[2].rfind(not_opened, 0), 0u) << failed[2];
    EXPECT_TRUE(failed[2].ends_with(" (0x80070002)")) << "not the file's absence: " << failed[2];
    EXPECT_FALSE(std::filesystem::exists(home_.config_file()));

    choose(Row::Quit);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
}

// The shell draws the tooltip, and its text cannot be read from another process: the pixels of
// veyra's tooltip are held against those of a plain program's whose tooltip is known.
TEST_F(Tray, TheIconsTooltipSaysVeyra) {
    start();
    ASSERT_TRUE(wait_for_icon());
    const std::optional<Image> tooltip = hover_tooltip(desktop_, 1);
    ASSERT_TRUE(tooltip) << "no tooltip showed over the icon";

    struct Reference {
        const wchar_t* tooltip;
        bool same;
    };
    // The others show that the comparison sees the text: another case, a letter short, and one
    // letter changed at the same size (measured: 34 x 18 pixels, as "veyra").
    for (const Reference reference : {Reference{L"veyra", true}, Reference{L"Veyra", false}, Reference{L"veyr", false},
                                      Reference{L"veyro", false}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(reference.tooltip)));
        {
            const ReferenceTray tray(reference.tooltip);
            ASSERT_TRUE(poll_until([&] { return !capture_tray(desktop_).slot_is_plain(2); }, 3000));
            const std::optional<Image> shown = hover_tooltip(desktop_, 2);
            ASSERT_TRUE(shown) << "no tooltip showed over the reference icon";
            EXPECT_EQ(*shown == *tooltip, reference.same) << "mean difference " << mean_difference(*shown, *tooltip);
        }
        ASSERT_TRUE(poll_until([&] { return capture_tray(desktop_).slot_is_plain(2); }, 3000));
    }
}

// The menu poll runs every 150 ms, and Wine delivers WM_COMMAND at most about 190 ms after a
// click on an item: a choice reaches the log within both, whatever the poll's phase at the
// click. Measured here: the first line 0 to 25 ms after xdotool's click had ended (with a poll
// ten times slower, 660 to 1200 ms).
TEST_F(Tray, AChoiceIsLoggedWithinOnePollOfItsClick) {
    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
    start();
    ASSERT_TRUE(wait_for_icon());
    // The icon shows a moment before its line reaches the log; the lines counted below follow it.
    ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));

    constexpr ULONGLONG WM_COMMAND_DELAY_MS = 190;
    constexpr ULONGLONG POLL_MS = 150;
    constexpr ULONGLONG SLACK_MS = 100;  // the log poll's 20 ms, the log write, a busy machine
    const std::vector<std::string> applied = {
        APPLY_CHOSEN, MANUAL_APPLY, ONE_MONITOR, "Topologie 'extend' erfolgreich gesetzt", resolution_set(desktop_),
    };
    for (const Row row : {Row::Apply, Row::Apply, Row::Apply, Row::Quit}) {
        SCOPED_TRACE(row == Row::Apply ? "Jetzt anwenden" : "Beenden");
        const std::size_t before = home_.log_messages().size();
        const HWND menu = open_menu();
        ASSERT_NE(menu, nullptr);
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(menu, &rect));
        // The click happens somewhere between the two ends of xdotool's run; the bound counts from
        // its end, so that a slow start of xdotool does not count against the program.
        const ULONGLONG click_started = GetTickCount64();
        ASSERT_TRUE(click_at(row_centre(rect, row)));
        const ULONGLONG click_ended = GetTickCount64();
        std::vector<std::string> messages;
        ULONGLONG logged = 0;
        ASSERT_TRUE(poll_until(
            [&] {
                messages = home_.log_messages();
                logged = GetTickCount64();
                return messages.size() > before;
            },
            5000));
        EXPECT_EQ(messages[before], row == Row::Apply ? APPLY_CHOSEN : QUIT_CHOSEN);
        EXPECT_LE(logged - click_ended, WM_COMMAND_DELAY_MS + POLL_MS + SLACK_MS)
            << "the click itself took " << click_ended - click_started << " ms";
        ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
        if (row == Row::Apply) {
            EXPECT_EQ(tail(wait_for_log_size(before + applied.size()), before), applied);
        }
    }
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
}

// Wine's SetDisplayConfig changes nothing; the build whose joint change fails leaves the work
// to ChangeDisplaySettingsExW, which really resizes the desktop.
TEST_F(Tray, JetztAnwendenResizesTheDesktopAndTheIconMovesWithItsCorner) {
    const Size smaller{1024, 768};
    ASSERT_NE(desktop_, smaller);
    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
    start(program_folder() / "veyra_failing_joint.exe");
    ASSERT_TRUE(wait_for_icon());
    // The icon shows a moment before its line reaches the log; the lines counted below follow it.
    ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));

    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, smaller));
    const std::size_t before = home_.log_messages().size();
    choose(Row::Apply);
    const std::vector<std::string> applied = {
        APPLY_CHOSEN,
        MANUAL_APPLY,
        ONE_MONITOR,
        "Topologie 'extend' erfolgreich gesetzt",
        "SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31, falle pro Monitor auf "
        "ChangeDisplaySettingsExW zurück",
        resolution_set(smaller),
    };
    EXPECT_EQ(tail(wait_for_log_size(before + applied.size()), before), applied);
    EXPECT_EQ(desktop_size(), smaller);

    EXPECT_TRUE(poll_until([&] { return capture_tray(smaller).shows(1, icon_.get()); }, 3000));
    choose(Row::Quit);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
}

TEST_F(Tray, TaskbarCreatedBringsBackALostIconAndNeverAddsASecond) {
    start();
    ASSERT_TRUE(wait_for_icon());
    const HWND tray_window = wait_for_window(veyra_->id(), L"VeyraTrayWindow", L"veyra", 1000);
    ASSERT_NE(tray_window, nullptr);

    // What a restarted shell has lost: the icon of veyra's window and uID.
    NOTIFYICONDATAW lost{};
    lost.cbSize = sizeof lost;
    lost.hWnd = tray_window;
    lost.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
    ASSERT_TRUE(poll_until([&] { return capture_tray(desktop_).slot_is_plain(1); }, 3000));
    broadcast_taskbar_created();
    const ULONGLONG announced = GetTickCount64();
    ASSERT_TRUE(wait_for_icon(3000));
    const ULONGLONG back_after = GetTickCount64() - announced;

    // With the icon still there: a second slot taken at any moment within a second (many
    // times the delay the icon took to come back) would be a second icon.
    broadcast_taskbar_created();
    bool second_icon = false;
    poll_until(
        [&] {
            second_icon = second_icon || !capture_tray(desktop_).slot_is_plain(2);
            return false;
        },
        std::max<DWORD>(1000, static_cast<DWORD>(back_after * 10)));
    EXPECT_FALSE(second_icon);
    EXPECT_TRUE(capture_tray(desktop_).shows(1, icon_.get()));
}

TEST_F(Tray, ASecondInstanceLeavesTheFirstAndItsTrayAlone) {
    write_bytes(home_.config_file(), config_with_monitor(WINE_MONITOR, desktop_));
    start();
    ASSERT_TRUE(wait_for_icon());
    // The icon shows a moment before its line reaches the log; the lines counted below follow it.
    ASSERT_TRUE(wait_for_log_message(home_, TRAY_CREATED));

    std::size_t before = home_.log_messages().size();
    EXPECT_EQ(home_.run({}), 0u);
    EXPECT_EQ(tail(home_.log_messages(), before), std::vector<std::string>{SECOND_INSTANCE});
    const TrayPicture picture = capture_tray(desktop_);
    EXPECT_TRUE(picture.shows(1, icon_.get()));
    EXPECT_TRUE(picture.slot_is_plain(2));

    before = home_.log_messages().size();
    choose(Row::Apply);
    const std::vector<std::string> applied = {
        APPLY_CHOSEN, MANUAL_APPLY, ONE_MONITOR, "Topologie 'extend' erfolgreich gesetzt", resolution_set(desktop_),
    };
    EXPECT_EQ(tail(wait_for_log_size(before + applied.size()), before), applied);
    choose(Row::Quit);
    EXPECT_EQ(veyra_->wait_for_exit(RUN_TIMEOUT_MS), 0u);
    EXPECT_EQ(home_.log_messages().back(), "veyra beendet");
}

// The fault matrix's row IconResourceMissing runs this build for the failure's line and the run
// that goes on without a tray (an arrival still applies, WM_CLOSE ends it); here, what the user
// sees of it and when.
TEST_F(Tray, WithoutItsIconResourceTheFailureComesOnceOnTheTrayTimerAndNoIconShows) {
    start(program_folder() / "veyra_without_icon.exe");
    const auto failures = [&] {
        const auto messages = home_.log_messages();
        return std::count_if(messages.begin(), messages.end(), [](const std::string& line) {
            return line.rfind(ICON_FAILURE, 0) == 0 && line.size() > ICON_FAILURE.size();
        });
    };
    ASSERT_TRUE(poll_until([&] { return failures() > 0; }, 10000));
    const ULONGLONG failed = GetTickCount64();
    EXPECT_GE(failed - started_, 3900u);
    const HWND watcher = wait_for_watcher_window(*veyra_);
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(wait_for_window(veyra_->id(), L"VeyraTrayWindow", L"veyra", 0), nullptr);
    EXPECT_TRUE(capture_tray(desktop_).slot_is_plain(1));

    // No second try: one on the tray-start timer would be due 4 s after the first. An arrival's
    // debounce timer, started 2.5 s after the failure, is due after it, and a window's timers
    // come in the order they fall due: a second failure would stand before the apply's line.
    sleep_until(failed + 2500);
    EXPECT_EQ(SendMessageW(watcher, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), TRUE);
    ASSERT_TRUE(wait_for_log_message(home_, "Wende Konfiguration an (Auslöser: Änderung)", 10000));
    EXPECT_EQ(failures(), 1);
}

}  // namespace
}  // namespace veyra::tests
