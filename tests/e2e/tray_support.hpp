#pragma once

// The tray as a person meets it: what the screen shows, the mouse, and the popup menu of a
// running program, all from outside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/handles_win.hpp"
#include "e2e_support.hpp"

namespace veyra::tests {

// Screen pixels as 0x00RRGGBB, row by row from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    friend bool operator==(const Image&, const Image&) = default;
};

// What the desktop shows in the rectangle (the tray included; the mouse cursor is not drawn).
Image capture_screen(const RECT& area);

// The icon drawn at size x size on a plain background, as the tray would draw it.
Image draw_icon(HICON icon, int size, std::uint32_t background);

// The mean absolute difference of the colour channels, 0 to 255; images of unequal size are
// as different as can be.
double mean_difference(const Image& a, const Image& b);

// Writes the image as an uncompressed 24-bit BMP file.
void save_bmp(const Image& image, const std::filesystem::path& file);

// The icon group 1 of an executable at 16 x 16, loaded from the file, not from a running
// program.
class ResourceIcon {
public:
    explicit ResourceIcon(const std::filesystem::path& executable, int size = 16);
    ResourceIcon(const ResourceIcon&) = delete;
    ResourceIcon& operator=(const ResourceIcon&) = delete;

    HICON get() const { return icon_.get(); }

private:
    unique_hicon icon_;
};

// Wine's tray in the bottom-right corner of its virtual desktop: icon n (from 1) is 16 x 16,
// centred at (W - 10 - 20 (n - 1), H - 10); the bar is 20 pixels high and shows only while an
// icon is in it. It moves with the corner when the desktop is resized.
POINT tray_icon_centre(Size desktop, int n);

// The bar's right end, 200 x 20 pixels, in one capture, so that the slots and the bar's colour
// are seen at the same moment.
struct TrayPicture {
    Image strip;

    // The 16 x 16 pixels of slot n.
    Image slot(int n) const;
    // The bar's colour left of the slots; the desktop's while the bar is hidden.
    std::uint32_t background() const { return strip.at(0, 10); }
    // True when slot n shows this icon.
    bool shows(int n, HICON icon) const;
    // True when slot n shows nothing but the bar (or the desktop where the bar is hidden).
    bool slot_is_plain(int n) const;
};
TrayPicture capture_tray(Size desktop);

// Measured under Wine 8: the tray draws the 32 x 32 default-size icon scaled to 16 x 16, which
// differs from the 16 x 16 image by a mean of 2.3 per channel. The empty corner (the bar hidden,
// the desktop behind) differs by 35, Wine's default application icon by 83.
inline constexpr double ICON_TOLERANCE = 8.0;

// A visible top-level window with this title, of any process, once there is one.
HWND wait_for_titled_window(const std::wstring& title, DWORD timeout_ms = 10000);
// The text of the window's first child of class "Edit" (what an editor such as Notepad shows),
// with its line ends as CR LF or LF; nothing without such a child.
std::optional<std::wstring> edit_control_text(HWND window);
// Asks the window to close and waits until it is gone; false when it is still there.
bool close_window(HWND window, DWORD timeout_ms = 10000);

// Polls every 20 ms until the condition holds; false when the deadline passed first.
bool poll_until(const std::function<bool()>& condition, DWORD timeout_ms);

// Runs xdotool with the arguments (on the X display of the Wine desktop) and waits until it
// has ended successfully; false after the timeout or when it failed.
bool xdotool(const std::wstring& arguments, DWORD timeout_ms = 5000);

// Moves the mouse to the point and clicks a button there (1 left, 3 right).
bool click_at(POINT point, int button = 1);
// Moves the mouse out of the way: onto the empty desktop, away from the tray and the menus.
bool move_mouse_away();
inline constexpr POINT NEUTRAL_POINT = {800, 450};

// The visible popup menu (window class "#32768") of the process, once there is one.
HWND wait_for_menu(DWORD process_id, DWORD timeout_ms = 3000);
// True once the process has no visible popup menu left.
bool wait_for_no_menu(DWORD process_id, DWORD timeout_ms = 3000);

// The menu's pixels once they have stopped changing (painting done, no tooltip coming or going).
std::optional<Image> settled_capture(HWND menu, DWORD timeout_ms = 3000);

// Rests the mouse on slot n of the tray until a tooltip shows, and gives the tooltip's settled
// pixels; the mouse is moved away again and the tooltip gone before it returns. Nothing when no
// tooltip showed or it did not go.
std::optional<Image> hover_tooltip(Size desktop, int n);

// The command rows of the tray menu, from the top: "Jetzt anwenden", "Aktuelle Anordnung
// übernehmen", a separator, "Konfiguration bearbeiten", "Protokoll anzeigen", "Mit Windows
// starten", a separator, "Beenden".
enum class MenuRow { Apply, SaveCurrent, EditConfig, ShowLog, Autostart, Quit };
// The centre of a row, from Wine's menu metrics: a 3-pixel frame, command rows 16 pixels high,
// the separators 9.
POINT row_centre(const RECT& menu, MenuRow row);

// The rows of the tray menu, as ReferenceMenu takes them, with "Mit Windows starten" checked or
// not.
std::vector<std::wstring> tray_menu_rows(bool autostart_checked = false);

// A popup menu opened by a known program, tests/support/reference_menu.cpp: the given rows
// (a command text each, "*" before one that is checked, or "-" for a separator) at the point,
// with the tray menu's flags. The program, and its menu with it, ends when the object goes.
class ReferenceMenu {
public:
    ReferenceMenu(POINT at, const std::vector<std::wstring>& rows);

    // The menu's settled pixels; nothing when it did not open.
    const std::optional<Image>& image() const { return image_; }
    RECT rect() const;

private:
    ChildProcess process_;
    HWND window_ = nullptr;
    std::optional<Image> image_;
};

// A tray icon of a known program, tests/support/reference_tray.cpp, with the given tooltip. It
// takes its icon away when the object goes.
class ReferenceTray {
public:
    explicit ReferenceTray(const std::wstring& tooltip);
    ReferenceTray(const ReferenceTray&) = delete;
    ReferenceTray& operator=(const ReferenceTray&) = delete;
    ~ReferenceTray();

private:
    ChildProcess process_;
};

// A tray instance of a program (veyra.exe unless told otherwise), ended by the fixture if the
// test did not end it: a menu left open is closed first, the mouse is moved away, the watcher
// window gets WM_CLOSE, and the desktop gets its size back.
class TrayRun : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the program in tray mode and keeps the time of the start in started_.
    void start(const std::filesystem::path& program = veyra_exe(), std::vector<EnvironmentChange> environment = {});
    // Polls until the first slot shows the icon.
    bool wait_for_icon(DWORD timeout_ms = 10000) const;

    // Opens the menu with a click of the button on the icon, moves the mouse out of the way and
    // returns the menu window.
    HWND open_menu(int button = 1) const;
    // Opens the menu (with a click of the button on the icon) and clicks on one of its rows.
    using Row = MenuRow;
    void choose(Row row, int button = 1);

    // Waits until the log has at least count lines and returns them.
    std::vector<std::string> wait_for_log_size(std::size_t count, DWORD timeout_ms = 15000) const;

    VeyraHome home_;
    std::optional<ChildProcess> veyra_;
    ULONGLONG started_ = 0;
    const Size desktop_ = desktop_size();
    ResourceIcon icon_{veyra_exe()};  // the test builds with an icon share veyra's resources
};

}  // namespace veyra::tests
