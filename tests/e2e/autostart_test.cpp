// Starting with Windows: the shortcut veyra.lnk in the user's Startup folder, written and
// removed by veyra.exe --autostart-on / --autostart-off and by the tray row "Mit Windows
// starten", and read back here through IShellLinkW as the shell reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "shortcut_support.hpp"
#include "tray_support.hpp"

namespace veyra::tests {
namespace {

const std::string WRITTEN = "Autostart eingerichtet: ";
const std::string REMOVED = "Autostart entfernt: ";
const std::string ABSENT = "Autostart war nicht eingerichtet: ";
const std::string NOT_WRITTEN = "Konnte Autostart nicht einrichten: ";
const std::string NOT_REMOVED = "Konnte Autostart nicht entfernen: ";
const std::string CONFLICT = "--autostart-on und --autostart-off schließen sich aus";
const std::string CHOSEN = "Tray: 'Mit Windows starten' ausgewählt";

std::wstring upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

// The Startup folder holds no veyra.lnk before and after each test: the Wine prefix is shared by
// the tests of one session, and a menu with a check mark would fail the others.
class AutostartTest {
protected:
    AutostartTest() { clear(); }
    ~AutostartTest() { clear(); }

    void clear() const {
        std::error_code ignored;
        std::filesystem::remove_all(shortcut_, ignored);
        std::filesystem::remove_all(staging(), ignored);
    }
    std::filesystem::path staging() const { return shortcut_.wstring() + L".tmp"; }

    // The shortcut as veyra writes it: to this veyra.exe, in its folder, with no arguments.
    void expect_shortcut_to_veyra() const {
        const std::optional<Shortcut> shortcut = read_shortcut(shortcut_);
        ASSERT_TRUE(shortcut) << "no shortcut at " << utf8(shortcut_);
        EXPECT_EQ(upper(shortcut->target), upper(veyra_exe().wstring()));
        EXPECT_EQ(upper(shortcut->working_directory), upper(veyra_exe().parent_path().wstring()));
        EXPECT_EQ(shortcut->arguments, L"");
        EXPECT_FALSE(std::filesystem::exists(staging()));
    }

    const std::filesystem::path shortcut_ = startup_shortcut();
    const std::string shown_ = utf8(shortcut_);
};

class AutostartFlags : public AutostartTest, public ::testing::Test {};

// Each flag does its one job and ends: no lock, no config.toml, no apply.
TEST_F(AutostartFlags, WriteAndRemoveTheShortcutAndNothingElse) {
    VeyraHome home;
    EXPECT_EQ(home.run({L"--autostart-on"}), 0u);
    expect_shortcut_to_veyra();
    EXPECT_EQ(home.run({L"--autostart-off"}), 0u);
    EXPECT_FALSE(std::filesystem::exists(shortcut_));
    // Nothing to remove: the state asked for holds, and the line says how it was found.
    EXPECT_EQ(home.run({L"--autostart-off"}), 0u);
    EXPECT_EQ(home.log_messages(), (std::vector<std::string>{WRITTEN + shown_, REMOVED + shown_, ABSENT + shown_}));
    EXPECT_FALSE(std::filesystem::exists(home.config_file()));
}

// A shortcut to another veyra.exe (one that was moved, say) is replaced; with both flags nothing
// changes, whatever else is given.
TEST_F(AutostartFlags, ReplaceAShortcutElsewhereAndRefuseBothFlagsTogether) {
    const std::wstring elsewhere = L"C:\\Programme\\veyra-alt\\veyra.exe";
    write_shortcut(shortcut_, elsewhere);
    VeyraHome home;
    for (const std::vector<std::wstring>& arguments :
         {std::vector<std::wstring>{L"--autostart-on", L"--autostart-off"},
          {L"--autostart-off", L"--quit", L"--autostart-on", L"--apply-now"}}) {
        EXPECT_EQ(home.run(arguments), 1u);
        ASSERT_TRUE(read_shortcut(shortcut_));
        EXPECT_EQ(read_shortcut(shortcut_)->target, elsewhere);
    }
    // The autostart flag wins over --quit and --apply-now.
    EXPECT_EQ(home.run({L"--apply-now", L"--autostart-on", L"--quit"}), 0u);
    expect_shortcut_to_veyra();
    EXPECT_EQ(home.log_messages(), (std::vector<std::string>{CONFLICT, CONFLICT, WRITTEN + shown_}));
    EXPECT_FALSE(std::filesystem::exists(home.config_file()));
}

// A folder in the shortcut's place can be neither replaced nor deleted as a file: both flags
// fail with Windows' reason, and no part of a shortcut is left beside it.
TEST_F(AutostartFlags, AFailureEndsWithExitCodeOneAndLeavesNoHalfShortcut) {
    std::filesystem::create_directory(shortcut_);
    VeyraHome home;
    EXPECT_EQ(home.run({L"--autostart-on"}), 1u);
    EXPECT_FALSE(std::filesystem::exists(staging()));
    EXPECT_EQ(home.run({L"--autostart-off"}), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(shortcut_));
    const std::vector<std::string> messages = home.log_messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& [message, start] : {std::pair{messages[0], NOT_WRITTEN}, std::pair{messages[1], NOT_REMOVED}}) {
        EXPECT_EQ(message.rfind(start, 0), 0u) << message;
        EXPECT_GT(message.size(), start.size() + 2) << "no reason given: " << message;
    }
}

class AutostartRow : public AutostartTest, public TrayRun {
protected:
    // The menu's pixels, held against those of the plain program's menu with or without the mark.
    void expect_menu(bool checked) {
        const HWND menu = open_menu();
        ASSERT_NE(menu, nullptr);
        const std::optional<Image> image = settled_capture(menu);
        ASSERT_TRUE(image);
        ASSERT_TRUE(click_at(NEUTRAL_POINT));  // a click elsewhere closes the menu
        ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
        ASSERT_TRUE(move_mouse_away());
        const ReferenceMenu reference(tray_icon_centre(desktop_, 1), tray_menu_rows(checked));
        ASSERT_TRUE(reference.image());
        EXPECT_TRUE(*image == *reference.image()) << (checked ? "checked" : "unchecked") << ", mean difference "
                                                  << mean_difference(*image, *reference.image());
    }

    void choose_and_expect(const std::string& result) {
        const std::size_t before = home_.log_messages().size();
        choose(Row::Autostart);
        const std::vector<std::string> messages = wait_for_log_size(before + 2);
        EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end()),
                  (std::vector<std::string>{CHOSEN, result}));
    }
};

// The check mark is worked out whenever the menu opens: it follows shortcuts made, replaced and
// removed outside veyra, and the path comparison ignores letter case as Windows does.
TEST_F(AutostartRow, TheCheckMarkFollowsTheShortcutAndTheRowTogglesIt) {
    write_shortcut(shortcut_, upper(veyra_exe().wstring()));
    start();
    ASSERT_TRUE(wait_for_icon());
    ASSERT_TRUE(wait_for_log_message(home_, "Tray-Icon erstellt"));
    expect_menu(true);

    choose_and_expect(REMOVED + shown_);
    EXPECT_FALSE(std::filesystem::exists(shortcut_));
    expect_menu(false);

    // Pointing elsewhere, it does not start this veyra.exe: unchecked, and the row replaces it.
    write_shortcut(shortcut_, L"C:\\Programme\\veyra-alt\\veyra.exe");
    expect_menu(false);
    choose_and_expect(WRITTEN + shown_);
    expect_shortcut_to_veyra();
    expect_menu(true);

    // The flag works beside the running instance, and the menu shows its work.
    EXPECT_EQ(home_.run({L"--autostart-off"}), 0u);
    EXPECT_EQ(home_.log_messages().back(), REMOVED + shown_);
    expect_menu(false);
}

}  // namespace
}  // namespace veyra::tests
