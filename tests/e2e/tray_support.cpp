/*
 * Drives a tray program from outside under Wine and reads back what the screen shows. Pixels go
 * from a GDI memory bitmap into an Image, which is compared with a freshly drawn icon or with the
 * capture before it. Menus, tooltips and settled pictures are looked for through poll_until, which
 * asks again until they show or the time is up. In the fixture at the end, start launches the
 * program, the menu helpers click its icon, and TearDown ends it and restores the desktop size.
 * The menu helpers use the program's process id, so start has to come first.
 */
#include "tray_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cstring>
#include <stdexcept>

#include "test_handles.hpp"

namespace veyra::tests {
namespace {

// A top-down 32-bit DIB section selected into a memory DC, released with the object.
class MemoryCanvas {
public:
    // dc_ is made from screen_, which works because members are initialised in the order of their
    // declaration, screen_ first. When the body throws, the destructor does not run and only the
    // members clean up; nothing has been selected by then, so nothing has to be undone.
    MemoryCanvas(int width, int height)
        : width_(width), height_(height), screen_(GetDC(nullptr)), dc_(CreateCompatibleDC(screen_.get())) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // The negative height puts the top row first in memory, so pixel (x, y) lies at y * width
        // + x, as Image::at reads it.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel the rows need no padding, which lets fill and image treat the bitmap
        // as one unbroken array.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // The memory behind bits_ belongs to the bitmap, so the pointer is good only as long as
        // bitmap_ lives.
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
        if (!screen_ || !dc_ || !bitmap_) {
            throw std::runtime_error("no canvas for a screenshot");  // the members give back what was made
        }
        old_ = SelectObject(dc_.get(), bitmap_.get());
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;
    // The bitmap can only be deleted once it is no longer selected into the DC.
    ~MemoryCanvas() {
        if (old_ != nullptr) {
            SelectObject(dc_.get(), old_);
        }
    }

    HDC dc() const { return dc_.get(); }
    HDC screen() const { return screen_.get(); }

    // Writes the pixels directly and overwrites the whole canvas, so it has to come before any
    // drawing, as in draw_icon.
    void fill(std::uint32_t colour) {
        auto* pixels = static_cast<std::uint32_t*>(bits_);
        std::fill(pixels, pixels + width_ * height_, colour);
    }

    Image image() const {
        // GDI may hold drawing calls back in a batch; without the flush the copy below could miss
        // the last of them.
        GdiFlush();
        Image image{width_, height_, std::vector<std::uint32_t>(static_cast<std::size_t>(width_ * height_))};
        std::memcpy(image.pixels.data(), bits_, image.pixels.size() * sizeof(std::uint32_t));
        for (auto& pixel : image.pixels) {
            // The top byte carries no colour but may be set by drawing. Clearing it lets pixels be
            // compared as whole numbers: 0xFF102030 becomes 0x00102030.
            pixel &= 0xFFFFFF;
        }
        return image;
    }

private:
    int width_;
    int height_;
    // Declared in the order of making, so that they go in the reverse one.
    unique_screen_dc screen_;
    unique_hdc dc_;
    unique_hbitmap bitmap_;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// Shift 0 gives blue, 8 green and 16 red: 0x00102030 with shift 8 gives 0x20, which is 32. The
// result is signed so that two channels can be subtracted.
int channel(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Wide enough for slots 1 to 10. Slot 10 begins at column 200 - 10 - 180 - 8 = 2, which leaves
// column 0, where background() looks, outside the icons; slot 11 would begin at -18, outside the
// strip.
constexpr int TRAY_STRIP_WIDTH = 200;
constexpr int TRAY_HEIGHT = 20;

// Wine's own export: the Linux path of a Windows path, for the Linux programs a test starts.
std::string unix_path(const std::filesystem::path& path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    // The lookup gives null where kernel32.dll has no such export, which is how a real Windows is
    // told from Wine. The step through void* keeps compilers from warning about the change of
    // function type.
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        throw std::runtime_error("not running under Wine");
    }
    char* converted = convert(path.wstring().c_str());
    if (converted == nullptr) {
        throw std::runtime_error("no Linux path for " + path.string());
    }
    std::string result(converted);
    // Wine allocates the string on the process heap and leaves it to the caller to free, so it is
    // copied first.
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

// Carries the question to the EnumWindows callback and the answer back. It can live on the
// caller's stack because EnumWindows returns only after its last callback.
struct WindowSearch {
    const wchar_t* window_class;
    DWORD process_id;  // 0 for any process
    HWND found = nullptr;
};

// FALSE ends the enumeration at the first match, TRUE goes on to the next window. The buffer holds
// 31 characters and the terminator, and a longer class name is cut off, so only classes of up to
// 31 characters can be looked for.
BOOL CALLBACK find_visible(HWND window, LPARAM search_address) {
    auto* search = reinterpret_cast<WindowSearch*>(search_address);
    wchar_t window_class[32] = {};
    GetClassNameW(window, window_class, static_cast<int>(std::size(window_class)));
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((search->process_id == 0 || owner == search->process_id) &&
        std::wcscmp(window_class, search->window_class) == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The result of EnumWindows is not looked at, because a callback that stops at a match makes it
// return FALSE as well. Null in found is what tells that there was no such window.
HWND visible_window(const wchar_t* window_class, DWORD process_id) {
    WindowSearch search{window_class, process_id};
    EnumWindows(&find_visible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND visible_menu(DWORD process_id) {
    return visible_window(L"#32768", process_id);
}

// Finds a second popup menu of the same process: menu is the window already known and is passed
// over, so what remains is a submenu opened from it.
struct OtherMenuSearch {
    DWORD process_id;
    HWND menu;
    HWND found = nullptr;
};

BOOL CALLBACK find_other_menu(HWND window, LPARAM search_address) {
    auto* search = reinterpret_cast<OtherMenuSearch*>(search_address);
    wchar_t window_class[32] = {};
    GetClassNameW(window, window_class, static_cast<int>(std::size(window_class)));
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process_id && window != search->menu && std::wcscmp(window_class, L"#32768") == 0 &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The tray's tooltips belong to the shell's process, not to the icon's.
HWND visible_tooltip() {
    return visible_window(L"tooltips_class32", 0);
}

// Turns a failed launch into an exception, so the constructors below can use it in their
// initialiser lists and need not deal with a missing child.
ChildProcess start_program(const std::filesystem::path& program, std::vector<std::wstring> arguments) {
    LaunchRequest request;
    request.program = program.wstring();
    request.arguments = std::move(arguments);
    std::string error;
    auto child = launch(request, &error);
    if (!child) {
        throw std::runtime_error(error);
    }
    return std::move(*child);
}

}  // namespace

// The right and bottom edges are exclusive, as usual for a RECT: {600, 580, 800, 600} gives an
// image of 200 x 20. Failure is an exception, not an empty image.
Image capture_screen(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    MemoryCanvas canvas(width, height);
    if (!BitBlt(canvas.dc(), 0, 0, width, height, canvas.screen(), area.left, area.top, SRCCOPY)) {
        throw std::runtime_error("the screen cannot be read");
    }
    return canvas.image();
}

// The icon's transparent parts let the background through, so a comparison with the screen only
// works with the colour that lies behind the icon there. A null icon gives the plain background.
Image draw_icon(HICON icon, int size, std::uint32_t background) {
    MemoryCanvas canvas(size, size);
    canvas.fill(background);
    if (icon != nullptr) {
        DrawIconEx(canvas.dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    }
    return canvas.image();
}

// Two empty images also count as wholly different, which avoids a division by zero. For one pixel
// each, 0x00102030 and 0x00102036, the sum is 6 over three channels and the result 2.0.
double mean_difference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) {
        return 255.0;
    }
    long long sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            sum += std::abs(channel(a.pixels[i], shift) - channel(b.pixels[i], shift));
        }
    }
    return static_cast<double>(sum) / static_cast<double>(a.pixels.size() * 3);
}

void save_bmp(const Image& image, const std::filesystem::path& file) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 makes 16.
    const int row_bytes = (image.width * 3 + 3) & ~3;
    BITMAPFILEHEADER header{};
    BITMAPINFOHEADER info{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(row_bytes * image.height);
    info.biSize = sizeof info;
    info.biWidth = image.width;
    info.biHeight = image.height;  // bottom-up
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    // A positive biHeight means that the bottom row is stored first, so the rows are written in
    // reverse. Within a pixel the file wants blue, green, red, hence the shifts 0, 8, 16.
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(row_bytes), '\0');
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.at(x, y);
            row[static_cast<std::size_t>(x * 3)] = static_cast<char>(channel(pixel, 0));
            row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<char>(channel(pixel, 8));
            row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<char>(channel(pixel, 16));
        }
        bytes += row;
    }
    write_bytes(file, bytes);
}

ResourceIcon::ResourceIcon(const std::filesystem::path& executable, int size) {
    {
        // Opened as data, the executable is mapped for its resources and none of its code runs.
        const unique_hmodule module(
            LoadLibraryExW(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        if (!module) {
            throw std::runtime_error("cannot open " + executable.string());
        }
        // Without LR_SHARED the icon is a copy of its own, so it stays valid after the module is
        // released at the end of this block.
        icon_.reset(static_cast<HICON>(LoadImageW(module.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0)));
    }
    if (!icon_) {
        throw std::runtime_error("no icon group 1 in " + executable.string());
    }
}

// On a desktop of 1024 x 768 icon 1 is centred at (1014, 758) and icon 2 at (994, 758).
POINT tray_icon_centre(Size desktop, int n) {
    return {static_cast<LONG>(desktop.width) - 10 - 20 * (n - 1), static_cast<LONG>(desktop.height) - 10};
}

// The same sum as in tray_icon_centre, but within the strip and less 8 for half an icon. Slot 1
// covers columns 182 to 197 and rows 2 to 17. n has to be from 1 to 10, since Image::at does not
// check its range.
Image TrayPicture::slot(int n) const {
    const int left = TRAY_STRIP_WIDTH - 10 - 20 * (n - 1) - 8;
    const int top = TRAY_HEIGHT - 10 - 8;
    Image image{16, 16, {}};
    for (int y = top; y < top + 16; ++y) {
        for (int x = left; x < left + 16; ++x) {
            image.pixels.push_back(strip.at(x, y));
        }
    }
    return image;
}

// The icon is drawn on the colour found in this same capture, so its transparent parts match
// whatever colour the bar has at that moment.
bool TrayPicture::shows(int n, HICON icon) const {
    return mean_difference(slot(n), draw_icon(icon, 16, background())) <= ICON_TOLERANCE;
}

// Compares exactly, without the tolerance of shows: one pixel of another colour makes the slot not
// plain.
bool TrayPicture::slot_is_plain(int n) const {
    const Image pixels = slot(n);
    const std::uint32_t bar = background();
    return std::all_of(pixels.pixels.begin(), pixels.pixels.end(), [&](std::uint32_t pixel) { return pixel == bar; });
}

TrayPicture capture_tray(Size desktop) {
    const LONG right = static_cast<LONG>(desktop.width);
    const LONG bottom = static_cast<LONG>(desktop.height);
    return {capture_screen({right - TRAY_STRIP_WIDTH, bottom - TRAY_HEIGHT, right, bottom})};
}

// The condition is asked before the clock is read, so a timeout of 0 still gives it one try. A
// slow condition is not interrupted and can carry the call past its deadline.
bool poll_until(const std::function<bool()>& condition, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(20);
    }
}

bool xdotool(const std::wstring& arguments, DWORD timeout_ms) {
    // Under Wine the handle of a started Linux program cannot be waited for, nor its exit code
    // read: the shell leaves a file behind once xdotool has ended well.
    const TempDir folder;
    const std::filesystem::path done = folder / "done";
    const std::string done_path = unix_path(done);
    // The shell's ": >" creates the empty file, and "&&" lets it do so only after xdotool
    // succeeded. A failing xdotool therefore shows up only as a file that does not come, after the
    // full timeout.
    std::wstring command_line = L"/bin/sh -c \"/usr/bin/xdotool " + arguments + L" && : > '" +
                                std::filesystem::path(done_path).wstring() + L"'\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    {
        // Neither handle is of use (see above): both are closed at once.
        const unique_handle process(info.hProcess);
        const unique_handle thread(info.hThread);
    }
    return poll_until([&] { return std::filesystem::exists(done); }, timeout_ms);
}

// Move and click go to a single xdotool call, which carries them out in order, so the click lands
// on the point.
bool click_at(POINT point, int button) {
    return xdotool(L"mousemove " + std::to_wstring(point.x) + L" " + std::to_wstring(point.y) + L" click " +
                   std::to_wstring(button));
}

bool move_mouse_away() {
    return xdotool(L"mousemove " + std::to_wstring(NEUTRAL_POINT.x) + L" " + std::to_wstring(NEUTRAL_POINT.y));
}

// The lambda stores each look in menu, so the window that ended the polling is the one returned,
// and null remains after a timeout.
HWND wait_for_menu(DWORD process_id, DWORD timeout_ms) {
    HWND menu = nullptr;
    poll_until([&] { return (menu = visible_menu(process_id)) != nullptr; }, timeout_ms);
    return menu;
}

bool wait_for_no_menu(DWORD process_id, DWORD timeout_ms) {
    return poll_until([&] { return visible_menu(process_id) == nullptr; }, timeout_ms);
}

std::optional<Image> settled_capture(HWND menu, DWORD timeout_ms) {
    // Five equal captures in a row, 20 ms apart.
    constexpr int STEADY_CAPTURES = 5;
    std::optional<Image> last;
    int steady = 0;
    const bool settled = poll_until(
        [&] {
            // The rectangle is read anew on each pass, so a menu that is still changing its size
            // gives an unequal image and starts the count again.
            RECT rect{};
            if (!IsWindowVisible(menu) || !GetWindowRect(menu, &rect)) {
                return false;
            }
            Image now = capture_screen(rect);
            // The count includes the current capture. For captures A, B, B, B, B, B it runs 1, 1,
            // 2, 3, 4, 5, and the sixth one settles it.
            steady = (last && *last == now) ? steady + 1 : 1;
            last = std::move(now);
            return steady >= STEADY_CAPTURES;
        },
        timeout_ms);
    // A picture that was still changing at the deadline is dropped, so a caller does not compare a
    // half-painted menu.
    return settled ? last : std::nullopt;
}

POINT row_centre(const RECT& menu, MenuRow row) {
    constexpr LONG FRAME = 3;
    constexpr LONG COMMAND_ROW = 16;
    constexpr LONG SEPARATOR = 9;
    // The rows from the top, a separator as nothing.
    const std::optional<MenuRow> rows[] = {MenuRow::Apply,     MenuRow::SaveCurrent, MenuRow::Layouts,
                                           std::nullopt,       MenuRow::EditConfig,  MenuRow::ShowLog,
                                           MenuRow::Autostart, std::nullopt,         MenuRow::Quit};
    LONG top = menu.top + FRAME;
    // Adds up the heights of the rows above the wanted one. With menu.top at 100, EditConfig
    // starts at 103 + 3 * 16 + 9 = 160 and its centre is at 168. An empty optional equals no row,
    // so a separator only adds its height. The list has to follow the menu's real order, or clicks
    // land on another command.
    for (const std::optional<MenuRow>& at : rows) {
        if (at == row) {
            break;
        }
        top += at ? COMMAND_ROW : SEPARATOR;
    }
    return {(menu.left + menu.right) / 2, top + COMMAND_ROW / 2};
}

// n counts from 0 here, unlike the tray slots: row 0 is centred 11 pixels below the top, row 1 27
// pixels. The sum holds only while no separator lies above the row.
POINT submenu_row_centre(const RECT& submenu, int n) {
    return {(submenu.left + submenu.right) / 2, submenu.top + 3 + 16 * n + 8};
}

// The layout rows stand between the ">" row and "<"; without any, the heading gets a "~" and "<"
// follows at once. The order of the top-level rows has to agree with the list in row_centre.
std::vector<std::wstring> tray_menu_rows(bool autostart_checked, const std::vector<std::wstring>& layout_rows) {
    std::vector<std::wstring> rows = {L"Jetzt anwenden", L"Aktuelle Anordnung übernehmen",
                                      layout_rows.empty() ? L">~Anordnung" : L">Anordnung"};
    rows.insert(rows.end(), layout_rows.begin(), layout_rows.end());
    rows.insert(rows.end(), {L"<", L"-", L"Konfiguration bearbeiten", L"Protokoll anzeigen",
                             autostart_checked ? L"*Mit Windows starten" : L"Mit Windows starten", L"-", L"Beenden"});
    return rows;
}

// Leaves the mouse resting on the row when it returns, unlike hover_tooltip. Nothing is returned
// when the menu is gone, the mouse cannot be moved, no second menu shows within 3 seconds or its
// picture does not settle.
std::optional<OpenSubmenu> hover_submenu(DWORD process_id, HWND menu, MenuRow row) {
    RECT rect{};
    if (!GetWindowRect(menu, &rect)) {
        return std::nullopt;
    }
    const POINT at = row_centre(rect, row);
    if (!xdotool(L"mousemove " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y))) {
        return std::nullopt;
    }
    OtherMenuSearch search{process_id, menu};
    if (!poll_until(
            [&] {
                EnumWindows(&find_other_menu, reinterpret_cast<LPARAM>(&search));
                return search.found != nullptr;
            },
            3000)) {
        return std::nullopt;
    }
    std::optional<Image> image = settled_capture(search.found);
    if (!image) {
        return std::nullopt;
    }
    return OpenSubmenu{search.found, std::move(*image)};
}

namespace {

struct TitleSearch {
    const std::wstring* title;
    HWND found = nullptr;
};

// The title must match as a whole. The buffer takes 255 characters and the terminator, so a window
// with a longer title is not found.
BOOL CALLBACK find_titled(HWND window, LPARAM search_address) {
    auto* search = reinterpret_cast<TitleSearch*>(search_address);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, static_cast<int>(std::size(title)));
    if (IsWindowVisible(window) && *search->title == title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND wait_for_titled_window(const std::wstring& title, DWORD timeout_ms) {
    TitleSearch search{&title};
    poll_until(
        [&] {
            EnumWindows(&find_titled, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeout_ms);
    return search.found;
}

std::optional<std::wstring> edit_control_text(HWND window) {
    const HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
    if (edit == nullptr) {
        return std::nullopt;
    }
    // WM_GETTEXT is sent because GetWindowTextW does not fetch a control's text from another
    // process. The length leaves out the terminator, which needs room in the buffer: "abc" gives
    // 3, a buffer of 4 and 3 copied. The final resize cuts the terminator off, and also any
    // surplus where the reported length was too large.
    const auto length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(edit, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

// Posting does not wait for an answer, so a window that asks a question before it closes ends in
// false after the timeout and does not block the test.
bool close_window(HWND window, DWORD timeout_ms) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return poll_until([&] { return !IsWindow(window); }, timeout_ms);
}

std::optional<Image> hover_tooltip(Size desktop, int n) {
    const POINT icon = tray_icon_centre(desktop, n);
    if (!xdotool(L"mousemove " + std::to_wstring(icon.x) + L" " + std::to_wstring(icon.y))) {
        return std::nullopt;
    }
    HWND tooltip = nullptr;
    poll_until([&] { return (tooltip = visible_tooltip()) != nullptr; }, 3000);
    std::optional<Image> image;
    if (tooltip != nullptr) {
        image = settled_capture(tooltip);
    }
    // Done even when no tooltip came. Tooltips are looked for in any process, so one left standing
    // would be taken by the next call for its own.
    if (!move_mouse_away() || !poll_until([] { return visible_tooltip() == nullptr; }, 3000)) {
        return std::nullopt;
    }
    return image;
}

namespace {

std::vector<std::wstring> reference_menu_arguments(POINT at, const std::vector<std::wstring>& rows) {
    std::vector<std::wstring> arguments = {std::to_wstring(at.x), std::to_wstring(at.y)};
    arguments.insert(arguments.end(), rows.begin(), rows.end());
    return arguments;
}

}  // namespace

// The picture is taken once, here, and later changes of the menu do not reach it. When no menu
// comes, window_ stays null and image_ empty, and the caller has to check for that.
ReferenceMenu::ReferenceMenu(POINT at, const std::vector<std::wstring>& rows)
    : process_(start_program(program_folder() / "reference_menu.exe", reference_menu_arguments(at, rows))) {
    window_ = wait_for_menu(process_.id());
    if (window_ != nullptr) {
        image_ = settled_capture(window_);
    }
}

// Asks the window afresh at each call; when the menu did not open or is gone, the rectangle stays
// all zeros.
RECT ReferenceMenu::rect() const {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect;
}

ReferenceTray::ReferenceTray(const std::wstring& tooltip)
    : process_(start_program(program_folder() / "reference_tray.exe", {tooltip})) {}

// WM_CLOSE lets the program take its icon out of the tray itself. The wait keeps the next test
// from starting while the icon may still be there.
ReferenceTray::~ReferenceTray() {
    if (const HWND window = wait_for_window(process_.id(), L"VeyraReferenceTray", L"reference tray", 3000)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        process_.wait_for_exit(RUN_TIMEOUT_MS);
    }
}

void TrayRun::TearDown() {
    // Covers the case that the test never called start as well as the one that it ended the
    // program itself; both go straight to the clean-up below.
    if (veyra_ && !veyra_->wait_for_exit(0)) {
        if (visible_menu(veyra_->id()) != nullptr) {
            click_at(NEUTRAL_POINT);  // a click elsewhere closes the menu
            wait_for_no_menu(veyra_->id());
        }
        // Wine's server crashes when the program ends a second or more after the mouse last went
        // over one of its windows (seen when a test failed soon after a menu click), and every Wine
        // process, this test's too, then waits for ever. A move onto the empty desktop prevents it.
        move_mouse_away();
        // A timeout of 0 means a single look: a program without a watcher window cannot be asked
        // to close and is left to the reset below.
        if (const HWND watcher = wait_for_watcher_window(*veyra_, 0); watcher != nullptr) {
            PostMessageW(watcher, WM_CLOSE, 0, 0);
            veyra_->wait_for_exit(RUN_TIMEOUT_MS);
        }
    }
    veyra_.reset();  // terminated if it still runs
    if (desktop_size() != desktop_) {
        EXPECT_TRUE(set_desktop_size(desktop_));
    }
}

void TrayRun::start(const std::filesystem::path& program, std::vector<EnvironmentChange> environment) {
    // Taken before the launch, so times measured from it include the program's start-up.
    started_ = GetTickCount64();
    // The new program is launched before emplace drops the old one, so a test that starts twice
    // has to end the first run itself.
    veyra_.emplace(home_.start({}, std::move(environment), std::nullopt, program));
}

bool TrayRun::wait_for_icon(DWORD timeout_ms) const {
    // The desktop size is asked for on each pass, not taken from desktop_, because the icon moves
    // with the corner when a test resizes the desktop.
    return poll_until([&] { return capture_tray(desktop_size()).shows(1, icon_.get()); }, timeout_ms);
}

HWND TrayRun::open_menu(int button) const {
    if (!click_at(tray_icon_centre(desktop_size(), 1), button)) {
        return nullptr;
    }
    const HWND menu = wait_for_menu(veyra_->id());
    // Only after the menu has been looked for, so that the pointer rests on neither the icon nor a
    // row when the caller captures the menu.
    move_mouse_away();
    return menu;
}

// A failed ASSERT leaves only this method, not the test that called it. Success means that the
// menu has closed, not that the command has finished, so its effect has to be waited for
// separately.
void TrayRun::choose(Row row, int button) {
    const HWND menu = open_menu(button);
    ASSERT_NE(menu, nullptr) << "the menu did not open";
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(menu, &rect));
    ASSERT_TRUE(click_at(row_centre(rect, row)));
    ASSERT_TRUE(wait_for_no_menu(veyra_->id()));
}

std::vector<std::string> TrayRun::wait_for_log_size(std::size_t count, DWORD timeout_ms) const {
    std::vector<std::string> messages;
    poll_until(
        [&] {
            messages = home_.log_messages();
            return messages.size() >= count;
        },
        timeout_ms);
    // After a timeout these are the lines read last, possibly fewer than count, so the caller has
    // to check the size before it uses an index.
    return messages;
}

}  // namespace veyra::tests
