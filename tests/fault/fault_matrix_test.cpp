// The fault matrix: every Windows call veyra relies on, made to fail in turn while the real
// program runs. Each row says how its failure is made, the failure lines the run must log (each
// once, and no other), and what becomes of the run; every run must end with exit code 0 unless its
// row names another.
// Windows is made to fail for real wherever that can be had under Wine; only the display calls,
// which Wine cannot be made to fail, go through the test build veyra_failing_call.exe.
//
// docs/fault-matrix.md is this table, rendered: FaultMatrixDocument.IsTheTable fails when the
// committed file differs, and writes the rendering beside the test programs.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "common/handles_win.hpp"
#include "e2e_support.hpp"
#include "fault_tools.hpp"
#include "file_links.hpp"
#include "stop_at_first_sleep.hpp"

namespace veyra::tests {
namespace {

namespace fs = std::filesystem;

// ---- Texts as the system gives them -------------------------------------------------------

std::string narrow(std::wstring_view wide) {
    // The length is passed explicitly, so the size counts no terminator and the string gets
    // exactly the text's bytes: L"ä" is one unit and gives size 2. An empty view makes both calls
    // return 0, and the result is an empty string.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

// The system's message for the code, without its trailing line break and blanks.
std::string system_text(DWORD code) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW write the address of a block of its own
    // into this pointer, hence the cast of its address. For a code the system has no text for, the
    // call returns 0 and the pointer stays null.
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // Takes over the block before the string below is built, so it is freed however the function
    // is left, also when building the string throws.
    const unique_local owner(buffer);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    // System messages end in a line break, while the program's log has the code in parentheses
    // right after the text. Only the end is trimmed; a break inside the message stays. An unknown
    // code gives an empty string, which both callers below turn into the bare number.
    while (!text.empty() && std::wstring_view(L"\t\n\f\r ").find(text.back()) != std::wstring_view::npos) {
        text.pop_back();
    }
    return narrow(text);
}

// "{os error N}": an I/O error as config.toml's lines show it.
std::string os_error_text(DWORD code) {
    // The number is written in decimal: 32 gives the system's text followed by " (os error 32)",
    // or just "os error 32" when there is no text.
    const std::string text = system_text(code);
    const std::string number = "os error " + std::to_string(code);
    return text.empty() ? number : text + " (" + number + ")";
}

// "{hresult 0x8007NNNN}": a Windows error as the watcher window's and the tray's lines show it.
std::string hresult_text(DWORD hresult) {
    // "0x" and eight hex digits are ten characters and a terminator, which fit. The digits are
    // padded and in capitals, as in 0x8007007E, because the result is compared with the log
    // character by character.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hresult));
    // The whole HRESULT is looked up, not its low 16 bits, so the text is the one the system keeps
    // for a value such as 0x80070583.
    const std::string text = system_text(hresult);
    return text.empty() ? std::string(hex) : text + " (" + hex + ")";
}

// ---- The lines of a run -------------------------------------------------------------------

// Lines that report progress; every other line a run writes reports a failure.
bool is_progress_line(const std::string& message) {
    // A list of what is known to be harmless: a new message of the program counts as a failure
    // until it is added here, and every row whose run logs it then fails. The read-back line and
    // the line about a second instance are left out, so rows that cause them must list them. The
    // expression is compiled once, since it is used for each line of each run.
    static const std::regex progress(
        "veyra gestartet|veyra beendet|Wende Konfiguration an \\(Auslöser: (Start|Änderung|manuell)\\)|"
        "\\d+ aktive Monitor\\(e\\) erkannt|Neuer Monitor erkannt: .* \\(\\d+x\\d+\\) - füge Standard-Eintrag hinzu|"
        "Topologie '.*' erfolgreich gesetzt|Auflösung für .* auf \\d+x\\d+ gesetzt|"
        "Geräteänderungs-Benachrichtigungen registriert|Tray-Icon erstellt|Tray: .*|"
        "Monitor-Konfigurationsänderung erkannt \\(Plug & Play\\), starte Debounce-Timer|"
        "(Fehlerhafte|Außerhalb von veyra geänderte) config\\.toml gesichert als .*|"
        "config\\.toml ist bereits gesichert als .*");
    // The whole line has to match. A progress text with something after it, such as "veyra
    // beendet" and a reason, is therefore reported as a failure instead of slipping through.
    return std::regex_match(message, progress);
}

// Keeps order and repetitions, so comparing the result with a row's lines also checks how often
// each one was logged. The row whose file is refused at the load and again before the save lists
// the same line twice for this reason.
std::vector<std::string> failure_lines(const std::vector<std::string>& messages) {
    std::vector<std::string> failures;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(failures),
                 [](const std::string& message) { return !is_progress_line(message); });
    return failures;
}

// ---- One run of veyra.exe against a profile of its own ------------------------------------

fs::path program(const char* name) {
    // The programs are looked for beside the test program, so a row gives just a file name and the
    // result does not depend on the current folder.
    return program_folder() / name;
}

// Rows whose failure is made from outside run this program; FAILING_CALL is for rows that need one
// display call to fail.
const char* const VEYRA = "veyra.exe";
const char* const FAILING_CALL = "veyra_failing_call.exe";

// Which display call the test build fails: the call's name, which call of it, and its result.
std::vector<EnvironmentChange> failing(const wchar_t* call, int at, long result = ERROR_GEN_FAILURE) {
    // `at` counts from 1, separately for each kind of call, within one process. All three
    // variables are set, so none is left to its default. For EnumDisplaySettingsExW the result
    // goes unused, as the test build returns FALSE there, and its rows pass 0.
    return {{L"VEYRA_FAIL_CALL", call},
            {L"VEYRA_FAIL_AT", std::to_wstring(at)},
            {L"VEYRA_FAIL_RESULT", std::to_wstring(result)}};
}

// The state of one row: the profile folder, the desktop size found at the start, where the run's
// part of the log begins, and the exit code of the last run that ended. A row prepares files,
// starts a program through start or run, lets it end through wait_for_end or close, and compares
// messages() and the files. The test then reads exit_code() and messages() once more, so both must
// still describe the run that matters.
class Trial {
public:
    // A profile below the temporary folder, with veyra's data folder in it.
    Trial() : temp_(std::in_place), appdata_(temp_->path()) { fs::create_directory(data_folder()); }
    // A profile on the full-disk drive, with the data folder in it.
    explicit Trial(const FullDisk& disk) : appdata_(disk.root() / "profile"), disk_(&disk) {
        // Makes "profile" and "veyra" in one go, because the drive's root has neither; the other
        // constructor starts from a folder that exists and needs a single level.
        fs::create_directories(data_folder());
    }
    // A trial stands for one profile and puts the desktop back when it ends; a copy would do that
    // a second time, for a folder it does not own. The test therefore builds it in place inside an
    // optional.
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;
    ~Trial() {
        // The desktop keeps a changed size for the rest of its life; the next row starts as found.
        if (desktop_size() != desktop_) {
            // Rows that let a stored size take effect leave the desktop at 1024x768, for example.
            // The comparison before this keeps the other rows from causing a needless mode change.
            // It runs for rows that failed as well, since the destructor is reached either way.
            set_desktop_size(desktop_);
        }
    }

    const fs::path& appdata() const { return appdata_; }
    // Fills the drive that the profile lies on to the last byte.
    bool fill_disk() const { return disk_ != nullptr && disk_->fill(); }
    // The small drive beside a profile below the temporary folder: another volume.
    void use_other_drive(const FullDisk& disk) { other_drive_ = &disk; }
    // Empty unless the test handed over a drive, which it does for rows with Place::OtherDrive. A
    // row that uses this path without that place would write relative to the current folder.
    fs::path other_drive() const { return other_drive_ != nullptr ? other_drive_->root() : fs::path(); }
    fs::path data_folder() const { return appdata_ / "veyra"; }
    fs::path config_file() const { return data_folder() / "config.toml"; }
    fs::path log_file() const { return data_folder() / "veyra.log"; }
    Size desktop() const { return desktop_; }

    // Only lines written from now on count as the run's.
    void mark_log() {
        // A log that does not exist yet gives an error and the offset 0, so everything written
        // later counts. With the 35-byte line that start_log writes, the offset is 35 and that
        // line is passed over; it would otherwise be taken for a failure.
        std::error_code error;
        const auto size = fs::file_size(log_file(), error);
        log_offset_ = error ? 0 : size;
    }

    // What starts the program with this profile.
    LaunchRequest request(const char* name, std::vector<std::wstring> arguments,
                          const std::vector<EnvironmentChange>& environment = {}) const {
        LaunchRequest request;
        request.program = program(name).wstring();
        request.arguments = std::move(arguments);
        // This is what points the program at the trial's folder for both its config and its log.
        // The row's own variables come after it.
        request.environment.push_back({L"APPDATA", appdata_.wstring()});
        request.environment.insert(request.environment.end(), environment.begin(), environment.end());
        return request;
    }

    ChildProcess start(const char* name, std::vector<std::wstring> arguments,
                       const std::vector<EnvironmentChange>& environment = {}) {
        // Has to come before the launch, or lines the program writes at once could fall before the
        // mark. Each start moves the mark, so after two runs in one row messages() shows those of
        // the second one.
        mark_log();
        std::string error;
        auto child = launch(request(name, std::move(arguments), environment), &error);
        if (!child) {
            // An exception instead of an ASSERT, because this function returns a value and ASSERT
            // macros need a void function. GoogleTest reports it as a failure of the row, and the
            // trial is still destroyed.
            throw std::runtime_error(error);
        }
        return std::move(*child);
    }

    // Waits for the program to end by itself.
    void wait_for_end(ChildProcess& child, DWORD timeout_ms = RUN_TIMEOUT_MS) {
        // Empty when the time runs out, and then the throw below ends the row; otherwise it is the
        // process's exit code, which the test compares with the row's.
        exit_code_ = child.wait_for_exit(timeout_ms);
        if (!exit_code_) {
            throw std::runtime_error("veyra did not end in time");
        }
    }

    // A run to its end: a one-shot run, or one that is expected to end at once.
    void run(const char* name, std::vector<std::wstring> arguments,
             const std::vector<EnvironmentChange>& environment = {}) {
        // Start and wait in one step, so it blocks the calling thread until the program has ended.
        // Anything the run needs answered meanwhile must happen on another thread or in another
        // process.
        ChildProcess child = start(name, std::move(arguments), environment);
        wait_for_end(child);
    }

    // Ends a tray run with WM_CLOSE to its watcher window.
    void close(ChildProcess& child) { exit_code_ = close_tray_instance(child); }

    // Empty until a run has ended through wait_for_end or close, which is how the test notices a
    // row that never finished a run.
    const std::optional<DWORD>& exit_code() const { return exit_code_; }

    // The messages of the lines written since the run began.
    std::vector<std::string> messages() const {
        // The file is opened afresh for each call, so a poll sees what the program has added
        // since. Binary mode keeps the offset from mark_log a plain byte count.
        std::ifstream in(log_file(), std::ios::binary);
        // A log that is missing, is a folder or cannot be opened counts as one without lines. Rows
        // that make the log itself fail rely on this: their list of failure lines is empty and
        // still matches.
        if (!in || !in.seekg(static_cast<std::streamoff>(log_offset_))) {
            return {};
        }
        return log_messages_in(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }

    // Polls every 20 ms until a line of the run begins with the text.
    bool wait_for_message(const std::string& beginning, DWORD timeout_ms = RUN_TIMEOUT_MS) const {
        // The log is read before the clock is checked, so even a timeout of 0 looks once, and a
        // line that arrives during the last pause is still found.
        const ULONGLONG deadline = GetTickCount64() + timeout_ms;
        for (;;) {
            for (const std::string& message : messages()) {
                // Searching backwards from position 0 can match only at the very start, so this is
                // a test for a prefix. It lets a row wait for TRAY_FAILED without knowing the
                // reason that follows it.
                if (message.rfind(beginning, 0) == 0) {
                    return true;
                }
            }
            if (GetTickCount64() >= deadline) {
                return false;
            }
            Sleep(20);
        }
    }

    // The text with the matrix's placeholders filled in for this run.
    std::string expand(const std::string& text) const {
        // Works in two passes: the plain placeholders first, then the error codes, whose texts are
        // appended to a second string and so are not searched again. The order matters for the
        // iterators too, as `out` must not change once the second pass walks over it.
        std::string out = text;
        replace_all(out, "%APPDATA%", utf8(appdata_));
        replace_all(out, "{monitor}", WINE_MONITOR);
        replace_all(out, "{desktop}", size_text(desktop_));
        // Accepts a decimal number or "0x" with exactly eight digits in capitals. A placeholder
        // written another way, such as {hresult 0x8007007e}, stays in the text as it is and makes
        // the comparison fail.
        static const std::regex code(R"(\{(os error|hresult) (0x[0-9A-F]{8}|\d+)\})");
        std::string expanded;
        // Marks the end of what has been copied. Each match appends the text between this point
        // and the placeholder, then the message, and moves the mark behind the closing brace.
        auto rest = out.cbegin();
        for (std::sregex_iterator it(out.cbegin(), out.cend(), code), end; it != end; ++it) {
            expanded.append(rest, (*it)[0].first);
            // Base 0 lets the prefix decide: "32" is read as decimal and "0x80070583" as hex. The
            // unsigned conversion is needed, because an HRESULT of a failure has its top bit set
            // and does not fit a signed 32-bit long.
            const auto number = static_cast<DWORD>(std::stoul((*it)[2].str(), nullptr, 0));
            expanded += (*it)[1].str() == "os error" ? os_error_text(number) : hresult_text(number);
            rest = (*it)[0].second;
        }
        // The rest after the last placeholder; for a text without any, this is the whole text.
        expanded.append(rest, out.cend());
        return expanded;
    }

    // The line as the matrix writes it: the run's profile, monitor and size as placeholders.
    std::string placeholders(std::string line) const {
        // The reverse of expand for reading only: the test prints its result and compares nothing
        // with it. Error texts stay spelled out.
        replace_all(line, utf8(appdata_), "%APPDATA%");
        replace_all(line, WINE_MONITOR, "{monitor}");
        // The size is replaced only between two blanks. With a desktop of 1600x900, "läuft mit
        // 1600x900 statt" becomes "läuft mit {desktop} statt", while "(1600x900)" stays, as does a
        // longer number that happens to contain the size.
        replace_all(line, " " + size_text(desktop_) + " ", " {desktop} ");
        return line;
    }

    // Expands line by line and keeps the order, so the result can be compared directly with
    // messages() or failure_lines().
    std::vector<std::string> expand(const std::vector<std::string>& texts) const {
        std::vector<std::string> out;
        for (const std::string& text : texts) {
            out.push_back(expand(text));
        }
        return out;
    }

    // The run's lines are exactly these (placeholders allowed).
    void expect_messages(const std::vector<std::string>& expected) const { EXPECT_EQ(messages(), expand(expected)); }

    // config.toml as veyra writes it for the one monitor of the desktop, at the given size.
    void store_monitor(Size size) const { write_bytes(config_file(), config_with_monitor(WINE_MONITOR, size)); }
    // The size the desktop already has: the run then has nothing to change on the screen, and the
    // read-back finds what it expects, without the line of read_back_line.
    void store_monitor() const { store_monitor(desktop_); }

private:
    // Filled only for a profile below the temporary folder. It must stay declared before appdata_,
    // since members are initialized in this order and appdata_ takes its path from it.
    std::optional<TempDir> temp_;
    fs::path appdata_;
    // Both drives belong to the test, which creates them before the trial and destroys them after
    // it. disk_ is the one the profile lies on and that fill_disk fills; other_drive_ only lies
    // beside the profile.
    const FullDisk* disk_ = nullptr;
    const FullDisk* other_drive_ = nullptr;
    // Measured when the trial is built, before any run. It fills the {desktop} placeholder even
    // after a run changed the size, and it is the size the destructor goes back to.
    Size desktop_ = desktop_size();
    // The size of the log at the last mark_log, in bytes; messages() starts reading there.
    std::uintmax_t log_offset_ = 0;
    std::optional<DWORD> exit_code_;
};

// ---- The matrix ---------------------------------------------------------------------------

enum class Place {
    Temporary,   // below the temporary folder
    FullDisk,    // on the small drive that the row fills (skipped with the reason where there is none)
    OtherDrive,  // below the temporary folder, with the small drive beside it as another volume
};

enum class Reach {
    Reached,      // the call fails for real (or through the test build); the run is checked
    Unreachable,  // no way found to make it fail; not run
};

// One entry serves both as a test and as a line of the document, so an edit to its text changes
// both. Rows are written as plain lists in the order of these fields; the last two can be left out
// and then mean a temporary profile and exit code 0. The name becomes part of a test name, so it
// has to be unique and made of letters and digits.
struct Row {
    std::string name;                // the test's name
    std::string call;                // the Windows call, and where it is made
    std::string how;                 // how the failure is made
    std::vector<std::string> lines;  // the failure lines the run logs, in order (often none)
    std::string outcome;             // what becomes of the run, or why the row cannot be reached
    Reach reach = Reach::Reached;
    std::function<void(Trial&)> perform;  // makes the failure, runs veyra, checks the outcome
    Place place = Place::Temporary;       // where the run's profile lies
    DWORD exit_code = 0;                  // the run's
};

// The lines below are whole log messages, with placeholders where the run's own values go. Rows
// put them together into the complete log that expect_messages compares, in order.
const std::string START = "Wende Konfiguration an (Auslöser: Start)";
const std::string ONE = "1 aktive Monitor(e) erkannt";
const std::string NONE = "0 aktive Monitor(e) erkannt";
const std::string EXTEND = "Topologie 'extend' erfolgreich gesetzt";
const std::string SIZE_SET = "Auflösung für {monitor} auf {desktop} gesetzt";
const std::string NEW_MONITOR = "Neuer Monitor erkannt: {monitor} ({desktop}) - füge Standard-Eintrag hinzu";
const std::string STARTED = "veyra gestartet";
const std::string ENDED = "veyra beendet";
const std::string NOTIFICATIONS = "Geräteänderungs-Benachrichtigungen registriert";
// A table filled once the watcher runs must be full before the tray starts, 4 s later; filling
// it whole took longer than that on a loaded machine. So it is filled before the start but for
// these entries, which veyra's start-up may take, and topped up in milliseconds.
constexpr std::size_t START_UP_RESERVE = 1000;
// The beginning all failures of the tray start share. Rows wait for it as a prefix and add the
// reason to it for the line they expect.
const std::string TRAY_FAILED = "Konnte Tray-Icon nicht erstellen: ";
// A config.toml that exists but cannot be read leads to this line as well. It is not among the
// progress lines, so the rows that cause it list it as their first failure.
const std::string NOT_FOUND =
    "Keine config.toml gefunden unter %APPDATA%\\veyra\\config.toml, erstelle neue Konfiguration";
// Used in the rows' descriptions; their code spells the same name as a wide literal, so a change
// has to be made in both places.
const std::string MUTEX_NAME = "veyra_single_instance_mutex";
// The code is ERROR_INVALID_HANDLE, which is 6, as an HRESULT: 0x80070000 plus 6. It is what
// CreateMutexW leaves when the name belongs to an object of another kind.
const std::string UNGUARDED = "Konnte Einzelinstanz-Sperre nicht anlegen: {hresult 0x80070006}, laufe ohne";

// Wine's SetDisplayConfig reports success and changes nothing; the read-back after it finds the
// monitor at its old size and sends it the per-monitor way. Every row that needs the per-monitor
// route under the real SetDisplayConfig has this line first.
std::string read_back_line(const std::string& wanted) {
    // `wanted` is the stored size as text. With "1024x768" on a desktop of 1600x900 the line says
    // that the monitor runs at 1600x900 instead of 1024x768. The placeholders stay in the result
    // until expand fills them.
    return "SetDisplayConfig (Auflösung+Skalierung) meldete Erfolg, aber {monitor} läuft mit {desktop} statt " +
           wanted + ", falle auf ChangeDisplaySettingsExW zurück";
}

// Wine answers the scaling and HDR reads with ERROR_INVALID_PARAMETER.
const std::string SCALE_NOT_READ =
    "Fehler beim Setzen der Skalierung für {monitor}: DisplayConfigGetDeviceInfo (DpiScale) fehlgeschlagen: "
    "{hresult 0x80070057}";
const std::string HDR_NOT_READ =
    "Fehler beim Setzen von HDR für {monitor}: DisplayConfigGetDeviceInfo (AdvancedColorInfo) fehlgeschlagen: "
    "{hresult 0x80070057}";

// Has to differ from the size the desktop starts with, or the read-back would find nothing wrong
// and the per-monitor route these rows need would not be taken. The text in OTHER must name the
// same size.
const Size OTHER_SIZE{1024, 768};
const std::string OTHER = "1024x768";

// config.toml that loads, with no monitor in it: the run adds the desktop's and saves.
const std::string WITHOUT_MONITOR = "[config]\nmode = \"extend\"\n";

// The call numbers in these rows follow from the order of steps in a run. For QueryDisplayConfig,
// the two detections take calls 1 and 2, the resolution step 3, its read-back 4 and the read-back
// after the per-monitor changes 5. A step that queries once more shifts the numbers, and a row
// would then fail a different call from the one it describes.
std::vector<Row> display_rows() {
    // Builds the action of a row that runs the test build once. `expected` is the whole log in
    // order, progress included; the row's own list holds just the failure lines, which the test
    // compares separately.
    const auto one_shot = [](const wchar_t* call, int at, long result, std::vector<std::string> expected,
                             std::optional<Size> stored = std::nullopt) {
        // Everything is captured by value, because the action runs long after this function has
        // returned.
        return [=](Trial& t) {
            // Without a size of its own, the row stores the desktop's, so the run stays off the
            // per-monitor route unless the failing call sends it there.
            t.store_monitor(stored.value_or(t.desktop()));
            t.run(FAILING_CALL, {L"--apply-now"}, failing(call, at, result));
            t.expect_messages(expected);
            // Holds for rows where the change is refused as well as for those that store the
            // current size. A row whose stored size does take effect cannot use this helper and
            // has an action of its own.
            EXPECT_EQ(desktop_size(), t.desktop());
        };
    };
    return {
        {"BufferSizesInTheFirstDetection",
         "`GetDisplayConfigBufferSizes`, first detection",
         "test build, 1st call returns 31",
         {"GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(31)"},
         "the first detection finds no monitor (\"0 aktive Monitor(e) erkannt\"), nothing is merged; the topology "
         "is set, and the second detection's monitor gets its size",
         Reach::Reached,
         one_shot(L"GetDisplayConfigBufferSizes", 1, 31,
                  {START, "GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(31)", NONE, EXTEND, SIZE_SET})},
        {"BufferSizesInTheResolutionStep",
         "`GetDisplayConfigBufferSizes`, resolution step",
         "test build, 3rd call returns 31",
         {"GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(31)",
          "Fehler beim Setzen der Auflösung für {monitor}: QueryDisplayConfig fehlgeschlagen"},
         "no joint change and no fallback; the target's result line names the failed query",
         Reach::Reached,
         one_shot(L"GetDisplayConfigBufferSizes", 3, 31,
                  {START, ONE, EXTEND, "GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(31)",
                   "Fehler beim Setzen der Auflösung für {monitor}: QueryDisplayConfig fehlgeschlagen"})},
        {"QueryInTheSecondDetection",
         "`QueryDisplayConfig`, second detection",
         "test build, 2nd call returns 122 (ERROR_INSUFFICIENT_BUFFER)",
         {"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(122)"},
         "not retried; with no monitor detected there is no target and no result line",
         Reach::Reached,
         one_shot(L"QueryDisplayConfig", 2, ERROR_INSUFFICIENT_BUFFER,
                  {START, ONE, EXTEND, "QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(122)"})},
        {"QueryInTheReadBack",
         "`QueryDisplayConfig`, read-back after the joint change",
         "test build, 4th call returns 31",
         {"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)"},
         "the joint change's success stands: \"Auflösung für … gesetzt\"",
         Reach::Reached,
         one_shot(L"QueryDisplayConfig", 4, 31,
                  {START, ONE, EXTEND, "QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)", SIZE_SET})},
        {"QueryInTheReadBackAfterTheFallback",
         "`QueryDisplayConfig`, read-back after the per-monitor changes",
         "test build, 5th call returns 31; stored size " + OTHER,
         {read_back_line(OTHER), "QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)"},
         "the per-monitor change's success stands: \"Auflösung für … gesetzt\"; the desktop has the stored size",
         Reach::Reached,
         [](Trial& t) {
             // The different size is what makes a fifth query happen: the fourth one finds the
             // monitor at its old size, the per-monitor changes follow, and the read-back after
             // them is the call that fails.
             t.store_monitor(OTHER_SIZE);
             t.run(FAILING_CALL, {L"--apply-now"}, failing(L"QueryDisplayConfig", 5, 31));
             t.expect_messages({START, ONE, EXTEND, read_back_line(OTHER),
                                "QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)",
                                "Auflösung für {monitor} auf " + OTHER + " gesetzt"});
             // Shows that the success line is true: the size was really changed, although the
             // query that should confirm it failed. The trial's destructor puts the old size back.
             EXPECT_EQ(desktop_size(), OTHER_SIZE);
         }},
        {"TargetNameInTheFirstDetection",
         "`DisplayConfigGetDeviceInfo` (target name), first detection",
         "test build, 1st call returns 87",
         {"DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: 87"},
         "the path is skipped without asking for its source name (\"0 aktive Monitor(e) erkannt\"); the rest of "
         "the run as usual",
         Reach::Reached,
         one_shot(L"DisplayConfigGetDeviceInfo(TargetName)", 1, ERROR_INVALID_PARAMETER,
                  {START, "DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: 87", NONE, EXTEND, SIZE_SET})},
        {"TargetNameInThePathSearch",
         "`DisplayConfigGetDeviceInfo` (target name), path search of the resolution step",
         "test build, 3rd call returns 87",
         {"DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: 87"},
         "no path carries the id, so there is no joint change; the fallback's own search finds the path and sets "
         "the size: \"Auflösung für … gesetzt\"",
         Reach::Reached,
         one_shot(L"DisplayConfigGetDeviceInfo(TargetName)", 3, ERROR_INVALID_PARAMETER,
                  {START, ONE, EXTEND, "DisplayConfigGetDeviceInfo (TargetName) fehlgeschlagen: 87", SIZE_SET})},
        {"SourceNameInTheFirstDetection",
         "`DisplayConfigGetDeviceInfo` (source name), first detection",
         "test build, 1st call returns 87",
         {"DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87"},
         "the path is skipped (\"0 aktive Monitor(e) erkannt\"); the rest of the run as usual",
         Reach::Reached,
         one_shot(L"DisplayConfigGetDeviceInfo(SourceName)", 1, ERROR_INVALID_PARAMETER,
                  {START, "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87", NONE, EXTEND, SIZE_SET})},
        {"SourceNameInTheFallback",
         "`DisplayConfigGetDeviceInfo` (source name), per-monitor fallback",
         "test build, 3rd call returns 87; stored size " + OTHER,
         {read_back_line(OTHER), "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87",
          "Kein Ergebnis für {monitor} erhalten"},
         "the fallback has no device to change: no outcome for the monitor; the desktop keeps its size",
         Reach::Reached,
         one_shot(
             L"DisplayConfigGetDeviceInfo(SourceName)", 3, ERROR_INVALID_PARAMETER,
             {START, ONE, EXTEND, read_back_line(OTHER), "DisplayConfigGetDeviceInfo (SourceName) fehlgeschlagen: 87",
              "Kein Ergebnis für {monitor} erhalten"},
             OTHER_SIZE)},
        {"QueryOfTheConnectedMonitors",
         "`QueryDisplayConfig`, every path (QDC_ALL_PATHS)",
         "test build, 3rd call returns 31; a stored layout turns a monitor off, so the connected monitors are "
         "asked for after the second detection",
         {"QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)"},
         "no layout is fitted, and no line of an arrangement; the size is set",
         Reach::Reached,
         [](Trial& t) {
             // A layout with Wine's monitor on and a second one, 'TV', turned off. The entry that
             // is off makes the program ask for all connected monitors. The values stand in single
             // quotes because TOML takes those literally, and the monitor's id contains
             // backslashes.
             write_bytes(t.config_file(),
                         config_with_monitor(WINE_MONITOR, t.desktop()) + "\n[[layouts]]\nprimary = '" + WINE_MONITOR +
                             "'\n\n[[layouts.positions]]\ndeviceid = '" + WINE_MONITOR +
                             "'\nx = 0\ny = 0\n\n[[layouts.positions]]\ndeviceid = 'TV'\nenabled = 0\n");
             // The detections use up the first two queries, so the third is the one over all
             // paths. Without the layout above, the third would belong to the resolution step.
             t.run(FAILING_CALL, {L"--apply-now"}, failing(L"QueryDisplayConfig", 3, 31));
             t.expect_messages({START, ONE, EXTEND, "QueryDisplayConfig fehlgeschlagen: WIN32_ERROR(31)", SIZE_SET});
         }},
        {"SetDisplayConfigTopology",
         "`SetDisplayConfig`, topology form",
         "test build, the call returns 31",
         {"Fehler beim Setzen der Topologie: SetDisplayConfig (extend) fehlgeschlagen: 31"},
         "the wait and the resolution step follow as after a success",
         Reach::Reached,
         one_shot(
             L"SetDisplayConfig(topology)", 1, 31,
             {START, ONE, "Fehler beim Setzen der Topologie: SetDisplayConfig (extend) fehlgeschlagen: 31", SIZE_SET})},
        {"SetDisplayConfigSupplied",
         "`SetDisplayConfig`, supplied form (joint resolution change)",
         "test build, the call returns 31",
         {"SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31, falle pro Monitor auf "
          "ChangeDisplaySettingsExW zurück"},
         "the per-monitor fallback sets the size: \"Auflösung für … gesetzt\"",
         Reach::Reached,
         one_shot(L"SetDisplayConfig(supplied)", 1, 31,
                  {START, ONE, EXTEND,
                   "SetDisplayConfig (Auflösung+Skalierung, 1 Monitor(e)) fehlgeschlagen: 31, falle pro Monitor auf "
                   "ChangeDisplaySettingsExW zurück",
                   SIZE_SET})},
        {"EnumDisplaySettingsInTheFirstDetection",
         "`EnumDisplaySettingsExW`, first detection",
         "test build, 1st call returns FALSE",
         {},
         "no line: the monitor is still listed (\"1 aktive Monitor(e) erkannt\") and gets its stored size",
         Reach::Reached,
         one_shot(L"EnumDisplaySettingsExW", 1, 0, {START, ONE, EXTEND, SIZE_SET})},
        {"EnumDisplaySettingsInTheFallback",
         "`EnumDisplaySettingsExW`, per-monitor fallback",
         "test build, 3rd call returns FALSE; stored size " + OTHER,
         {read_back_line(OTHER),
          "Fehler beim Setzen der Auflösung für {monitor}: EnumDisplaySettingsExW fehlgeschlagen für \\\\.\\DISPLAY1"},
         "the desktop keeps its size",
         Reach::Reached,
         one_shot(L"EnumDisplaySettingsExW", 3, 0,
                  {START, ONE, EXTEND, read_back_line(OTHER),
                   "Fehler beim Setzen der Auflösung für {monitor}: EnumDisplaySettingsExW fehlgeschlagen für "
                   "\\\\.\\DISPLAY1"},
                  OTHER_SIZE)},
        {"DpiScaleRead",
         "`DisplayConfigGetDeviceInfo` (display scaling, type -3), scaling phase",
         "real: veyra.exe with `scale = 150` stored; Wine does not know the request",
         {SCALE_NOT_READ},
         "nothing is set, and the rest of the run is as without the key: \"Auflösung für … gesetzt\"",
         Reach::Reached,
         [](Trial& t) {
             // In TOML a key belongs to the table opened last, so a line added at the end lands in
             // the monitor's section, with which the text has to end.
             write_bytes(t.config_file(), config_with_monitor(WINE_MONITOR, t.desktop()) + "scale = 150\n");
             t.run(VEYRA, {L"--apply-now"});
             // The scaling line comes after the one for the size: scaling is handled once the
             // resolution step is done, and its failure cannot take that step back.
             t.expect_messages({START, ONE, EXTEND, SIZE_SET, SCALE_NOT_READ});
         }},
        {"AdvancedColorInfoReads",
         "`DisplayConfigGetDeviceInfo` (HDR, types 15 and 9), HDR phase",
         "real: veyra.exe with `hdr = 1` stored; Wine knows neither request",
         {HDR_NOT_READ},
         "the older request is asked after the newer one failed, and its failure is named; nothing is set, and the "
         "rest of the run is as without the key",
         Reach::Reached,
         [](Trial& t) {
             // Added to the monitor's section in the same way as `scale` above.
             write_bytes(t.config_file(), config_with_monitor(WINE_MONITOR, t.desktop()) + "hdr = 1\n");
             t.run(VEYRA, {L"--apply-now"});
             t.expect_messages({START, ONE, EXTEND, SIZE_SET, HDR_NOT_READ});
         }},
        {"ChangeDisplaySettingsRefusesTheMode",
         "`ChangeDisplaySettingsExW`, per-monitor fallback",
         "real: veyra.exe with a stored size of 100000x100000, which Wine refuses (DISP_CHANGE_BADMODE)",
         {read_back_line("100000x100000"),
          "Fehler beim Setzen der Auflösung für {monitor}: ChangeDisplaySettingsExW für \\\\.\\DISPLAY1 auf "
          "100000x100000 fehlgeschlagen: DISP_CHANGE(-2)"},
         "the desktop keeps its size",
         Reach::Reached,
         [](Trial& t) {
             // The joint change reports success without doing anything, so the refusal first shows
             // on the per-monitor route. That is why the read-back line precedes the line with
             // DISP_CHANGE(-2).
             t.store_monitor({100000, 100000});
             t.run(VEYRA, {L"--apply-now"});
             t.expect_messages({START, ONE, EXTEND, read_back_line("100000x100000"),
                                "Fehler beim Setzen der Auflösung für {monitor}: ChangeDisplaySettingsExW für "
                                "\\\\.\\DISPLAY1 auf 100000x100000 fehlgeschlagen: DISP_CHANGE(-2)"});
             EXPECT_EQ(desktop_size(), t.desktop());
         }},
    };
}

// A tray run until the line that begins with the text, then ended with WM_CLOSE.
void tray_run_until(Trial& t, ChildProcess& veyra, const std::string& beginning) {
    // An EXPECT, so that the program is closed even when the line never comes; leaving here would
    // keep the process running into the rows that follow.
    EXPECT_TRUE(t.wait_for_message(beginning)) << "no line beginning with: " << beginning;
    t.close(veyra);
}

std::vector<Row> window_rows() {
    return {
        {"WatcherClassNotRegistered",
         "`RegisterClassExW`, watcher window",
         "real: the test fills the window station's atom table, from which class names are taken",
         {"Konnte Überwachungsfenster nicht erstellen: {hresult 0x80070583}"},
         "CreateWindowExW finds no class; the start ends after the start-up apply: no notification line, no tray, "
         "no message loop, no \"veyra beendet\"",
         Reach::Reached,
         [](Trial& t) {
             // A stored monitor keeps the start-up apply short: there is none to add and nothing
             // to save, so the expected log has no lines about config.toml.
             t.store_monitor();
             // Filled completely and before the start, because the watcher's class is the first
             // one this row wants to fail. The tray row further down has to let that class through
             // and therefore keeps a reserve.
             AtomFlood atoms;
             // An ASSERT inside an action leaves just the action. The test looks for a fatal
             // failure afterwards and stops there, so a row whose condition could not be set up
             // reports that and not a wrong log.
             ASSERT_TRUE(atoms.filled());
             ChildProcess veyra = t.start(VEYRA, {});
             // The program was started for the tray but has no watcher window that could take
             // WM_CLOSE, so it is expected to end by itself.
             t.wait_for_end(veyra);
             // The table belongs to the whole window station, so it is given back as soon as the
             // program has ended, before the checks.
             atoms.release();
             t.expect_messages({STARTED, START, ONE, EXTEND, SIZE_SET,
                                "Konnte Überwachungsfenster nicht erstellen: {hresult 0x80070583}"});
         }},
        {"WatcherWindowRefused",
         "`CreateWindowExW`, watcher window",
         "real: a system-wide CBT hook (veyra_refusing_hook.dll) refuses the class `VeyraWatcherWindow`",
         {"Konnte Überwachungsfenster nicht erstellen: CreateWindowExW fehlgeschlagen ohne Fehlercode"},
         "the refusal sets no error code; the start ends after the start-up apply: no notification line, no "
         "tray, no message loop, no \"veyra beendet\". The hook clears the thread's last error as it refuses: "
         "Wine's first call of a hook in a process loads the hook's DLL and leaves ERROR_MOD_NOT_FOUND behind, "
         "and the watcher window is veyra's first (the row below)",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             // The name selects the hook's behaviour: this one clears the last error as it
             // refuses, so the program finds no code and says so. It must be installed before the
             // start to meet the first window.
             RefusingHook hook("refuse_watcher_window_without_code");
             ASSERT_TRUE(hook.installed());
             ChildProcess veyra = t.start(VEYRA, {});
             t.wait_for_end(veyra);
             t.expect_messages(
                 {STARTED, START, ONE, EXTEND, SIZE_SET,
                  "Konnte Überwachungsfenster nicht erstellen: CreateWindowExW fehlgeschlagen ohne Fehlercode"});
         }},
        {"WatcherWindowRefusedAsItsHookLoads",
         "`CreateWindowExW`, watcher window",
         "real: the CBT hook refuses the class `VeyraWatcherWindow` and leaves the last error as Wine sets it",
         {"Konnte Überwachungsfenster nicht erstellen: {hresult 0x8007007E}"},
         "the code is what Wine's CreateWindowExW leaves after loading the hook's DLL into veyra, which veyra "
         "cannot tell from a reason; otherwise as above",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             // The same refusal without clearing the last error. What the program then reports is
             // 0x8007007E, that is ERROR_MOD_NOT_FOUND, 126 or 0x7E, left over from loading the
             // hook's DLL.
             RefusingHook hook("refuse_watcher_window");
             ASSERT_TRUE(hook.installed());
             ChildProcess veyra = t.start(VEYRA, {});
             t.wait_for_end(veyra);
             t.expect_messages({STARTED, START, ONE, EXTEND, SIZE_SET,
                                "Konnte Überwachungsfenster nicht erstellen: {hresult 0x8007007E}"});
         }},
        {"IconResourceMissing",
         "`LoadImageW`, tray icon",
         "real: the test build `veyra_without_icon.exe`, which has no resources",
         {TRAY_FAILED + "Icon-Ressource: {hresult 0x80070714}"},
         "runs on without icon and menu poll: a monitor arrival still leads to an apply \"Änderung\"; WM_CLOSE "
         "ends it with \"veyra beendet\"",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             ChildProcess veyra = t.start("veyra_without_icon.exe", {});
             const HWND window = wait_for_watcher_window(veyra);
             // Checked first because the handle is used for the message below.
             ASSERT_NE(window, nullptr);
             ASSERT_TRUE(t.wait_for_message(TRAY_FAILED));
             // Sent after the tray's failure has been logged, so the apply that follows shows that
             // the message loop runs without an icon. The call returns once the window has taken
             // the message; the apply comes later, after the debounce, and is waited for below.
             SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
             tray_run_until(t, veyra, "Wende Konfiguration an (Auslöser: Änderung)");
             const auto messages = t.messages();
             EXPECT_EQ(std::count(messages.begin(), messages.end(), "Tray-Icon erstellt"), 0);
             // back() on an empty vector is undefined, so an empty log ends the action here.
             ASSERT_FALSE(messages.empty());
             EXPECT_EQ(messages.back(), ENDED);
         }},
        {"PopupMenuNotCreated",
         "`CreatePopupMenu`, tray menu",
         "real: the test fills Wine's table of window-system handles (one for all processes) before the "
         "start but for a reserve, and once the watcher runs but for one entry, which the icon takes",
         {TRAY_FAILED + "CreatePopupMenu fehlgeschlagen ohne Fehlercode"},
         "runs on without icon and menu poll; WM_CLOSE ends it with \"veyra beendet\"",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             // Leaves START_UP_RESERVE entries free, so that the watcher's start succeeds. Filling
             // the bulk now leaves little to do in the short time between the watcher and the
             // tray.
             MenuFlood handles(START_UP_RESERVE);
             ASSERT_TRUE(handles.filled());
             ChildProcess veyra = t.start(VEYRA, {});
             // This line tells that the watcher window exists and the tray has not been started.
             // The table must be topped up in the span between the two.
             ASSERT_TRUE(t.wait_for_message(NOTIFICATIONS));
             // One entry, not more: the tray window would be next, and Wine's server crashes when a
             // window is created while the table is full.
             ASSERT_TRUE(handles.refill(1));
             EXPECT_TRUE(t.wait_for_message(TRAY_FAILED));
             // The table is one for all processes, so it is emptied before the program is closed
             // and before anything else needs an entry. The wait above is an EXPECT, so this is
             // reached even when its line is missing.
             handles.release();
             t.close(veyra);
             EXPECT_EQ(t.messages().back(), ENDED);
         }},
        {"TrayWindowClassNotRegistered",
         "`RegisterClassExW`, tray window",
         "real: the test fills the atom table before the start but for a reserve, and once the watcher runs "
         "the rest",
         {TRAY_FAILED + "Infobereich-Symbol: {hresult 0x80070583}"},
         "runs on without icon and menu poll; WM_CLOSE ends it with \"veyra beendet\"",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             // The reserve lets the watcher's class be registered; the rest is taken once that has
             // happened.
             AtomFlood atoms(START_UP_RESERVE);
             ASSERT_TRUE(atoms.filled());
             ChildProcess veyra = t.start(VEYRA, {});
             ASSERT_TRUE(t.wait_for_message(NOTIFICATIONS));
             // Nothing is left free here, unlike in the menu row: what is to fail is the
             // registration of the tray window's class itself.
             ASSERT_TRUE(atoms.refill(0));
             EXPECT_TRUE(t.wait_for_message(TRAY_FAILED));
             // Released before closing, so that the end of the run does not depend on a full
             // table.
             atoms.release();
             t.close(veyra);
             EXPECT_EQ(t.messages().back(), ENDED);
         }},
        {"TrayWindowRefused",
         "`CreateWindowExW`, tray window",
         "real: the CBT hook refuses the class `VeyraTrayWindow`",
         {TRAY_FAILED + "Infobereich-Symbol: CreateWindowExW fehlgeschlagen ohne Fehlercode"},
         "runs on without icon and menu poll; WM_CLOSE ends it with \"veyra beendet\"",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             // This behaviour lets the watcher window through, so the program reaches its message
             // loop and can be ended with WM_CLOSE, unlike in the rows where the watcher itself is
             // refused.
             RefusingHook hook("refuse_tray_window");
             ASSERT_TRUE(hook.installed());
             ChildProcess veyra = t.start(VEYRA, {});
             EXPECT_TRUE(t.wait_for_message(TRAY_FAILED));
             t.close(veyra);
             EXPECT_EQ(t.messages().back(), ENDED);
         }},
        {"TrayIconRefusedByTheShell",
         "`Shell_NotifyIconW` (NIM_ADD)",
         "real: a tray window of the test, found before the shell's, answers FALSE",
         {},
         "no line, as the shell's answer is not examined: \"Tray-Icon erstellt\" and the menu poll runs; when "
         "\"TaskbarCreated\" is broadcast once the shell's tray answers again, the icon is there",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             RefusingTray refusing;
             ASSERT_TRUE(refusing.in_front());
             ChildProcess veyra = t.start(VEYRA, {});
             ASSERT_TRUE(t.wait_for_message("Tray-Icon erstellt"));
             EXPECT_EQ(refusing.refused_adds(), 1);
             // Has to go before the broadcast; otherwise the second add would be refused as well.
             refusing.close();
             const HWND icon_owner = wait_for_window(veyra.id(), L"VeyraTrayWindow", L"veyra", RUN_TIMEOUT_MS);
             ASSERT_NE(icon_owner, nullptr);
             constexpr UINT ICON_ID = 1;  // the uID veyra gives its one icon
             // The icon must be missing at this point, or finding it after the broadcast would
             // prove nothing.
             EXPECT_FALSE(tray_has_icon(icon_owner, ICON_ID));
             broadcast_taskbar_created();
             // The program handles the broadcast in its own time, so the tray is asked every 20 ms
             // for up to 5 s. The check after the loop decides, whichever way the loop ended.
             const ULONGLONG deadline = GetTickCount64() + 5000;
             while (!tray_has_icon(icon_owner, ICON_ID) && GetTickCount64() < deadline) {
                 Sleep(20);
             }
             EXPECT_TRUE(tray_has_icon(icon_owner, ICON_ID));
             t.close(veyra);
             EXPECT_EQ(t.messages().back(), ENDED);
         }},
    };
}

// The run after a load that could not read config.toml: the defaults, the monitor added in
// memory, the save that leaves the file alone, then the topology and the size.
std::vector<std::string> unreadable_run(DWORD error) {
    // Shared by the rows whose config.toml cannot be read, with the code each of them causes: 32,
    // 5 or 21. The number becomes an {os error N} placeholder and is filled in at the comparison.
    // The same numbers stand as digits in the rows' own lists and must agree.
    return {NOT_FOUND,
            START,
            ONE,
            NEW_MONITOR,
            "Konnte config.toml nicht lesen und lasse sie unverändert: {os error " + std::to_string(error) + "}",
            EXTEND,
            SIZE_SET};
}

// A one-shot run whose save of the added monitor fails with the line, config.toml left as it was.
std::vector<std::string> failed_save_run(const std::string& line) {
    // Here the load worked, so there is no line about a missing file. The failing save stands
    // between the added monitor and the topology, which shows that the run goes on after it.
    return {START, ONE, NEW_MONITOR, line, EXTEND, SIZE_SET};
}

// A log that already holds a line, so that its first page exists when the disk is full and the
// run's lines still fit into it.
void start_log(const Trial& t) {
    // Must be written before the disk is filled. Its 35 bytes make the file occupy a page of 4096,
    // which leaves 4061 bytes for the run's lines without asking the full drive for more.
    write_bytes(t.log_file(), "[2000-01-01 00:00:00] vor dem Lauf\n");
}

// Sorted, because a folder is listed in no particular order; expected lists must therefore be in
// order too. Comparing whole folders also catches a temporary file or copy left behind that a
// check for single names would miss.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<Row> file_rows() {
    return {
        {"ConfigHeldWithoutSharing",
         "`CreateFileW`, config.toml (load and save)",
         "real: the test holds config.toml open with share mode 0 for the whole run",
         {NOT_FOUND, "Konnte config.toml nicht lesen und lasse sie unverändert: {os error 32}"},
         "the run goes on with the defaults and adds the monitor in memory; the save leaves config.toml as it "
         "is; topology and size are set",
         Reach::Reached,
         [](Trial& t) {
             t.store_monitor();
             // Taken before the file is held, since a share mode of 0 keeps the test's own second
             // open out as well. The block below ends the hold for the same reason, before the
             // bytes are read again.
             const std::string before = read_bytes(t.config_file());
             {
                 // The stored monitor cannot be seen through this hold, so the run starts from the
                 // defaults and reports the monitor as new. If the save then wrote its result, the
                 // file's real content would be lost; the comparison at the end guards that.
                 HeldFile held(t.config_file(), GENERIC_READ, 0, OPEN_EXISTING);
                 ASSERT_TRUE(held.held());
                 t.run(VEYRA, {L"--apply-now"});
             }
             t.expect_messages(unreadable_run(ERROR_SHARING_VIOLATION));
             EXPECT_EQ(read_bytes(t.config_file()), before);
         }},
        {"ConfigIsAFolder",
         "`CreateFileW`, config.toml (load and save)",
         "real: config.toml is a folder",
         {NOT_FOUND, "Konnte config.toml nicht lesen und lasse sie unverändert: {os error 5}"},
         "as above; the folder stays",
         Reach::Reached,
         [](Trial& t) {
             fs::create_directory(t.config_file());
             t.run(VEYRA, {L"--apply-now"});
             // ERROR_ACCESS_DENIED is 5, the number in the row's line: opening a folder as a file
             // is refused with it.
             t.expect_messages(unreadable_run(ERROR_ACCESS_DENIED));
             EXPECT_TRUE(fs::is_directory(t.config_file()));
         }},
        {"ConfigReadFails",
         "`ReadFile`, config.toml (load and save)",
         "real: config.toml is a link to `/proc/self/mem`, which opens and whose first read fails (EIO)",
         {NOT_FOUND, "Konnte config.toml nicht lesen und lasse sie unverändert: {os error 21}"},
         "as above; the link stays",
         Reach::Reached,
         [](Trial& t) {
             std::string why;
             // Wine's drive Z: stands for the root of the Unix file system. The open succeeds
             // there and the read fails, so this reaches a later step than the two rows above.
             ASSERT_TRUE(make_symbolic_link(t.config_file(), "Z:\\proc\\self\\mem", why)) << why;
             t.run(VEYRA, {L"--apply-now"});
             t.expect_messages(unreadable_run(ERROR_NOT_READY));
             // A save that replaced the path would have put a regular file in place of the link.
             EXPECT_TRUE(is_symbolic_link(t.config_file()));
         }},
        {"DataFolderIsAFile",
         "`CreateDirectoryW`, data folder",
         "real: a file stands where `%APPDATA%\\veyra` should be",
         {},
         "\"Konnte Konfigurationsverzeichnis … nicht anlegen: …\" cannot reach veyra.log, which lives in that "
         "folder, and the log cannot make it either: no line at all; the file stays as it was and nothing else is "
         "made",
         Reach::Reached,
         [](Trial& t) {
             // The trial's constructor has made this folder. It is still empty, as removing it
             // this way requires, and gives its name to the file written next.
             fs::remove(t.data_folder());
             write_bytes(t.data_folder(), "kein Ordner");
             t.run(VEYRA, {L"--apply-now"});
             EXPECT_EQ(read_bytes(t.data_folder()), "kein Ordner");
             // No log can exist here, so there are no messages to compare; the unchanged file and
             // a profile with nothing else in it are what the row can check.
             EXPECT_EQ(names_in(t.appdata()), std::vector<std::string>{"veyra"});
         }},
        {"TemporaryFileNameTaken",
         "`CreateFileW`, config.toml.tmp (save)",
         "real: a folder stands at config.toml.tmp, so the exclusive create fails",
         {"Konnte config.toml nicht schreiben: {os error 80}"},
         "config.toml keeps its bytes and the folder stays; the run goes on",
         Reach::Reached,
         [](Trial& t) {
             // Without a monitor in the file the run has one to add and so something to save.
             // Every row that is about the save starts from this text.
             write_bytes(t.config_file(), WITHOUT_MONITOR);
             fs::create_directory(t.data_folder() / "config.toml.tmp");
             t.run(VEYRA, {L"--apply-now"});
             t.expect_messages(failed_save_run("Konnte config.toml nicht schreiben: {os error 80}"));
             // The new content is written to config.toml.tmp first, so a failure there must leave
             // the original as it was, byte for byte.
             EXPECT_EQ(read_bytes(t.config_file()), WITHOUT_MONITOR);
             EXPECT_TRUE(fs::is_directory(t.data_folder() / "config.toml.tmp"));
         }},
        {"TemporaryFileOnAFullDisk",
         "`WriteFile`, config.toml.tmp (save)",
         "real: the profile is on a 64 KiB tmpfs mounted as drive V:, filled to the last byte",
         {"Konnte config.toml nicht schreiben: {os error 112}"},
         "config.toml keeps its bytes and no temporary file is left; the run goes on (its lines fit into the "
         "log's last page)",
         Reach::Reached,
         [](Trial& t) {
             write_bytes(t.config_file(), WITHOUT_MONITOR);
             start_log(t);
             // Comes last of the preparations, because after it neither config.toml nor the log
             // could be written.
             ASSERT_TRUE(t.fill_disk());
             t.run(VEYRA, {L"--apply-now"});
             t.expect_messages(failed_save_run("Konnte config.toml nicht schreiben: {os error 112}"));
             EXPECT_EQ(read_bytes(t.config_file()), WITHOUT_MONITOR);
             // The temporary file had been created before its write failed, so its absence shows
             // that the save cleaned up after itself.
             EXPECT_EQ(names_in(t.data_folder()), (std::vector<std::string>{"config.toml", "veyra.log"}));
         },
         Place::FullDisk},
        {"ReplaceWhileHeldWithoutDeleteSharing",
         "`ReplaceFileW`, config.toml (save)",
         "real: the test holds config.toml open for reading and writing, sharing both but not deleting",
         {"Konnte config.toml nicht schreiben: {os error 32}"},
         "after its tries the save gives up: config.toml keeps its bytes, no temporary file is left; the run "
         "goes on",
         Reach::Reached,
         [](Trial& t) {
             write_bytes(t.config_file(), WITHOUT_MONITOR);
             {
                 // Sharing reads and writes lets the load open the file as usual. Replacing it
                 // needs the right to delete, which is not shared, so the failure comes at the
                 // last step of the save.
                 HeldFile held(t.config_file(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               OPEN_EXISTING);
                 ASSERT_TRUE(held.held());
                 t.run(VEYRA, {L"--apply-now"});
             }
             t.expect_messages(failed_save_run("Konnte config.toml nicht schreiben: {os error 32}"));
             EXPECT_EQ(read_bytes(t.config_file()), WITHOUT_MONITOR);
             EXPECT_EQ(names_in(t.data_folder()), (std::vector<std::string>{"config.toml", "veyra.log"}));
         }},
        {"ReplaceWhileHeldForAMoment",
         "`ReplaceFileW`, config.toml (save)",
         "real: as above, but the test lets go while the save waits to try again (it is veyra's debugger and stops "
         "it at its first pause)",
         {},
         "no line: the save tries again while the file is busy, and config.toml is written",
         Reach::Reached,
         [](Trial& t) {
             write_bytes(t.config_file(), WITHOUT_MONITOR);
             // An optional, so that the callback below can end the hold at a chosen moment instead
             // of at the end of a scope.
             std::optional<HeldFile> held(std::in_place, t.config_file(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
             ASSERT_TRUE(held->held());
             std::vector<std::string> at_wait;
             // The program is not launched through start here, so the mark has to be set by hand.
             t.mark_log();
             // The callback runs while the program stands still at its first pause. It copies the
             // log before it lets the file go; the other way round, nothing would show that the
             // pause was the one of the save.
             StopAtFirstSleep veyra(t.request(VEYRA, {L"--apply-now"}), [&] {
                 at_wait = t.messages();
                 held.reset();
             });
             t.wait_for_end(veyra.process());
             EXPECT_TRUE(veyra.stopped()) << "veyra never waited for the file";
             // At the pause, the monitor has been added and the topology is not yet set, which
             // places the pause in the save. Any other wait would show a different log.
             EXPECT_EQ(at_wait, t.expand(std::vector<std::string>{START, ONE, NEW_MONITOR})) << "not the save's wait";
             t.expect_messages({START, ONE, NEW_MONITOR, EXTEND, SIZE_SET});
             // The file as it was, the detected monitor's section after it.
             const std::string whole = config_with_monitor(WINE_MONITOR, t.desktop());
             // Expects the original text untouched, followed by what config_with_monitor writes
             // from the blank line before "[[monitors]]" on. The part before that is cut off,
             // since WITHOUT_MONITOR already has a [config] section of its own.
             EXPECT_EQ(read_bytes(t.config_file()), WITHOUT_MONITOR + whole.substr(whole.find("\n[[monitors]]")));
             EXPECT_EQ(names_in(t.data_folder()), (std::vector<std::string>{"config.toml", "veyra.log"}));
         }},
        {"ReplaceOfAReadOnlyFile",
         "`ReplaceFileW`, config.toml (save), read-only target",
         "real: config.toml is read-only; Windows' ReplaceFileW refuses it, Wine's run as root would not, so veyra "
         "checks the attribute before the call and gives Windows' answer",
         {"Konnte config.toml nicht schreiben: {os error 5}"},
         "config.toml keeps its bytes and stays read-only; the run goes on",
         Reach::Reached,
         [](Trial& t) {
             write_bytes(t.config_file(), WITHOUT_MONITOR);
             ASSERT_TRUE(SetFileAttributesW(t.config_file().c_str(), FILE_ATTRIBUTE_READONLY));
             t.run(VEYRA, {L"--apply-now"});
             t.expect_messages(failed_save_run("Konnte config.toml nicht schreiben: {os error 5}"));
             EXPECT_EQ(read_bytes(t.config_file()), WITHOUT_MONITOR);
             // The file must still have its attribute: a save that cleared it and then failed
             // would pass the check of the bytes.
             EXPECT_NE(GetFileAttributesW(t.config_file().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
         }},
        {"BrokenFileCopyOnAFullDisk",
         "`WriteFile`, kept copy `config.defekt-….toml` (save)",
         "real: a config.toml that does not parse, on the full drive V:",
         {"Fehler beim Parsen von config.toml (config.setonstart: Ganzzahl von 0 bis 255 erwartet, gefunden: true "
          "(Zeile 2, Spalte 14)), verwende Standard-Konfiguration",
          "Konnte fehlerhafte config.toml nicht sichern: {os error 112}"},
         "the incomplete copy is removed and config.toml, whose bytes could not be kept, is not replaced; the "
         "run goes on",
         Reach::Reached,
         [](Trial& t) {
             // The position in the expected message follows from this text: the key is on the
             // second line, and "setonstart = " takes 13 characters, so the value begins at column
             // 14.
             const std::string broken = "[config]\nsetonstart = true\n";
             write_bytes(t.config_file(), broken);
             start_log(t);
             ASSERT_TRUE(t.fill_disk());
             t.run(VEYRA, {L"--apply-now"});
             // The parse error is logged at the load, before the apply starts, and the failed copy
             // at the save, after the monitor was added. The file is copied only once something is
             // about to replace it.
             t.expect_messages(
                 {"Fehler beim Parsen von config.toml (config.setonstart: Ganzzahl von 0 bis 255 erwartet, gefunden: "
                  "true (Zeile 2, Spalte 14)), verwende Standard-Konfiguration",
                  START, ONE, NEW_MONITOR, "Konnte fehlerhafte config.toml nicht sichern: {os error 112}", EXTEND,
                  SIZE_SET});
             EXPECT_EQ(read_bytes(t.config_file()), broken);
             EXPECT_EQ(names_in(t.data_folder()), (std::vector<std::string>{"config.toml", "veyra.log"}));
         },
         Place::FullDisk},
        {"EditedFileCopyOnAFullDisk",
         "`WriteFile`, kept copy `config.extern-….toml` (save)",
         "real: in a tray run, config.toml is edited, the drive V: filled and a monitor arrival sent; the test "
         "build fails the start-up's first detection (1st `GetDisplayConfigBufferSizes` returns 31), so that the "
         "monitor is new only then",
         {"GetDisplayConfigBufferSizes fehlgeschlagen: WIN32_ERROR(31)",
          "Konnte außerhalb von veyra geänderte config.toml nicht sichern: {os error 112}"},
         "the edit stays in config.toml, which is not replaced, and no copy is left; the apply \"Änderung\" goes "
         "on; WM_CLOSE ends it with \"veyra beendet\"",
         Reach::Reached,
         [](Trial& t) {
             write_bytes(t.config_file(), WITHOUT_MONITOR);
             start_log(t);
             // The first detection has to fail, or the start-up apply would add the monitor and
             // save it, and the later apply would have nothing to write.
             ChildProcess veyra = t.start(FAILING_CALL, {}, failing(L"GetDisplayConfigBufferSizes", 1, 31));
             const HWND window = wait_for_watcher_window(veyra);
             ASSERT_NE(window, nullptr);
             // The start-up apply is over when this line appears, so the program has loaded the
             // old text, and what is written next is a change made behind its back.
             ASSERT_TRUE(t.wait_for_message(NOTIFICATIONS));
             const std::string edited = "[config]\nmode = \"clone\"\n";
             write_bytes(t.config_file(), edited);
             // After the edit, which still needs room, and before the arrival, whose apply is to
             // find the drive full.
             ASSERT_TRUE(t.fill_disk());
             SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
             tray_run_until(t, veyra, "Konnte außerhalb von veyra geänderte config.toml nicht sichern");
             EXPECT_EQ(read_bytes(t.config_file()), edited);
             EXPECT_EQ(names_in(t.data_folder()), (std::vector<std::string>{"config.toml", "veyra.log"}));
             const auto messages = t.messages();
             // One arrival gives one apply. A second one would mean that the failed save had set
             // off another round.
             EXPECT_EQ(std::count(messages.begin(), messages.end(), "Wende Konfiguration an (Auslöser: Änderung)"), 1);
             ASSERT_FALSE(messages.empty());
             EXPECT_EQ(messages.back(), ENDED);
         },
         Place::FullDisk},
        {"MovedAsideFileOnAnotherDrive",
         "`MoveFileExW`, a moved-aside file into veyra's folder (load)",
         "real: config.toml is a link to `V:\\matrix\\real.toml` on the small drive, another volume than the "
         "profile's, beside which a save left `real.toml.veyra-old.tmp` holding an edit; no rename reaches veyra's "
         "folder from there (ERROR_NOT_SAME_DEVICE)",
         {},
         "the edit is copied into veyra's folder as `config.extern-….toml` (\"Außerhalb von veyra geänderte "
         "config.toml gesichert als …\"), and the file beside the target goes once the copy is whole; the save "
         "after it replaces real.toml",
         Reach::Reached,
         [](Trial& t) {
             const fs::path real = t.other_drive() / "real.toml";
             const std::string edit = "[config]\nmode = \"clone\"   # mine\n";
             write_bytes(real, WITHOUT_MONITOR);
             // The state a save leaves when it moved the target aside and could not finish: the
             // edit sits beside the real file under this name. The next load is to pick it up.
             write_bytes(t.other_drive() / "real.toml.veyra-old.tmp", edit);
             std::string why;
             ASSERT_TRUE(make_symbolic_link(t.config_file(), real, why)) << why;
             t.run(VEYRA, {L"--apply-now"});
             const auto kept = backups_in(t.data_folder(), "config.extern-");
             // The copy's name has a part that varies, so it is found by its beginning. The count
             // is checked before kept[0] is used.
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(read_bytes(kept[0]), edit);
             t.expect_messages({"Außerhalb von veyra geänderte config.toml gesichert als " + utf8(kept[0]), START, ONE,
                                NEW_MONITOR, EXTEND, SIZE_SET});
             // The file that was moved aside is gone, and real.toml is the only thing on the
             // drive, so the edit exists once, in the program's folder.
             EXPECT_EQ(names_in(t.other_drive()), std::vector<std::string>{"real.toml"});
             // The save went through the link: the monitor is in the target's text, and the link
             // is still a link.
             EXPECT_NE(read_bytes(real).find(WINE_MONITOR), std::string::npos);
             EXPECT_TRUE(is_symbolic_link(t.config_file()));
             remove_symbolic_link(t.config_file());
         },
         Place::OtherDrive},
        {"MovedAsideFileOnAnotherDriveStillWritten",
         "`CreateFileW`, a moved-aside file opened so that no other program writes to it (load and save)",
         "real: as above, and the test holds `real.toml.veyra-old.tmp` open for writing, sharing it in every way, "
         "for the whole run",
         {"Konnte außerhalb von veyra geänderte config.toml nicht sichern, sie bleibt unter "
          "\\\\?\\V:\\matrix\\real.toml.veyra-old.tmp: {os error 32}",
          "Konnte außerhalb von veyra geänderte config.toml nicht sichern, sie bleibt unter "
          "\\\\?\\V:\\matrix\\real.toml.veyra-old.tmp: {os error 32}",
          "Konnte config.toml nicht schreiben: {os error 183}"},
         "the file can be neither renamed into veyra's folder nor copied whole, so it stays, and the line names "
         "it, at the load and before the save; the save does not replace real.toml; the run goes on",
         Reach::Reached,
         [](Trial& t) {
             const fs::path real = t.other_drive() / "real.toml";
             const fs::path left = t.other_drive() / "real.toml.veyra-old.tmp";
             const std::string edit = "[config]\nmode = \"clone\"   # mine\n";
             write_bytes(real, WITHOUT_MONITOR);
             write_bytes(left, edit);
             std::string why;
             ASSERT_TRUE(make_symbolic_link(t.config_file(), real, why)) << why;
             {
                 // Sharing everything, deletion included, leaves the program's exclusive open as
                 // what this handle gets in the way of: the handle can write, so opening the file
                 // without allowing other writers fails with 32.
                 HeldFile held(left, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING);
                 ASSERT_TRUE(held.held());
                 t.run(VEYRA, {L"--apply-now"});
             }
             // The complete log is not compared in this row; the test compares the failure lines,
             // and the files show that neither the target nor the edit was touched.
             EXPECT_EQ(read_bytes(real), WITHOUT_MONITOR);
             EXPECT_EQ(read_bytes(left), edit);
             EXPECT_TRUE(backups_in(t.data_folder(), "config.extern-").empty());
             remove_symbolic_link(t.config_file());
         },
         Place::OtherDrive},
        {"LogHeldWithoutSharing",
         "`CreateFileW`, veyra.log",
         "real: the test holds veyra.log open with share mode 0 for the whole run",
         {},
         "every line is dropped and the run goes on: config.toml is written with the detected monitor; veyra.log "
         "stays empty",
         Reach::Reached,
         [](Trial& t) {
             {
                 // CREATE_ALWAYS makes the log exist and be empty before the run, so its size of 0
                 // afterwards means that no line got in. The block ends the hold before the size
                 // and config.toml are read.
                 HeldFile held(t.log_file(), GENERIC_WRITE, 0, CREATE_ALWAYS);
                 ASSERT_TRUE(held.held());
                 t.run(VEYRA, {L"--apply-now"});
             }
             EXPECT_EQ(fs::file_size(t.log_file()), 0u);
             // With the log out of reach, the written config.toml is the evidence that the run
             // went all the way through its save.
             EXPECT_EQ(read_bytes(t.config_file()), config_with_monitor(WINE_MONITOR, t.desktop()));
         }},
        {"LogIsAFolder",
         "`CreateFileW`, veyra.log",
         "real: veyra.log is a folder",
         {},
         "as above; the folder stays",
         Reach::Reached,
         [](Trial& t) {
             fs::create_directory(t.log_file());
             t.run(VEYRA, {L"--apply-now"});
             EXPECT_TRUE(fs::is_directory(t.log_file()));
             EXPECT_EQ(read_bytes(t.config_file()), config_with_monitor(WINE_MONITOR, t.desktop()));
         }},
        {"LogOnAFullDisk",
         "`WriteFile`, veyra.log",
         "real: veyra.log fills its last page exactly, on the full drive V:",
         {},
         "every line is dropped and the run goes on (its save fails as well, unlogged): veyra.log keeps its 4096 "
         "bytes, no config.toml and no temporary file are left",
         Reach::Reached,
         [](Trial& t) {
             // The line has 35 bytes, and 117 of them make 4095, after which the loop stops. The
             // filler is then 4096 - 4095 - 1 = 0 dots, and the line break is byte 4096. The sum
             // relies on the loop leaving at least one byte free.
             const std::string line = "[2000-01-01 00:00:00] vor dem Lauf\n";
             std::string page;
             while (page.size() + line.size() <= 4096) {
                 page += line;
             }
             page.append(4096 - page.size() - 1, '.');
             page += '\n';
             // The page is full to its last byte, so one more line needs a new page, which the
             // drive cannot give.
             write_bytes(t.log_file(), page);
             ASSERT_TRUE(t.fill_disk());
             t.run(VEYRA, {L"--apply-now"});
             EXPECT_EQ(read_bytes(t.log_file()), page);
             EXPECT_EQ(names_in(t.data_folder()), std::vector<std::string>{"veyra.log"});
         },
         Place::FullDisk},
    };
}

// These rows appear in the document and are not run, so they have neither a name nor an action.
// runnable_rows drops them by their `reach`; called all the same, an empty action would throw.
std::vector<Row> unreachable_rows() {
    return {
        {"",
         "`GetModuleHandleW(NULL)`, watcher window and tray",
         "—",
         {},
         "it cannot fail for the module of the running process",
         Reach::Unreachable,
         {}},
        {"",
         "`RegisterDeviceNotificationW`",
         "—",
         {},
         "with the prefix's plug-and-play service stopped, Wine's call still returns a handle (seen while the "
         "matrix was built: \"" +
             NOTIFICATIONS +
             "\", a tray and an exit with code 0), and no other way was "
             "found to make it fail for veyra's fixed filter. The matrix does not stop the service on every run: in a "
             "whole test run it was seen to hang in STOP_PENDING, past any restart",
         Reach::Unreachable,
         {}},
        {"",
         "`AppendMenuW`, tray menu",
         "—",
         {},
         "it fails only for a menu handle that is not valid or when the process runs out of memory; the menu is "
         "the one just made, and the memory cannot be used up from outside without everything else failing first",
         Reach::Unreachable,
         {}},
        {"",
         "`SetDisplayConfig`, supplied topology (monitors turned on and off)",
         "—",
         {},
         "Wine's desktop has one monitor, which every layout that fits it keeps on, so no run asks for the call; "
         "the scripted display's tests (MonitorPower.*) refuse it and say yes without a change",
         Reach::Unreachable,
         {}},
        {"",
         "`DisplayConfigSetDeviceInfo`, scaling and HDR phases",
         "—",
         {},
         "Wine's user32 has no such function, which veyra looks up at run time, and the reads before it fail "
         "(the rows above), so no setting is sent; the scripted display's tables run a refused request and a "
         "missing function",
         Reach::Unreachable,
         {}},
        {"",
         "`SetTimer`",
         "—",
         {},
         "Wine's SetTimer fails only for a window of another thread or when memory runs out; veyra's timers are "
         "all on its own window",
         Reach::Unreachable,
         {}},
    };
}

// The rows about the single-instance guard are written here, and the tables of the other groups
// follow. The order made here is the order of the document, so moving a row changes the committed
// file.
std::vector<Row> rows() {
    std::vector<Row> all = {
        {"MutexHeldByAnotherInstance",
         "`CreateMutexW`",
         "real: the test holds `veyra_single_instance_mutex`, as a running instance does",
         {"Es läuft bereits eine Instanz von veyra, beende mich selbst"},
         "ends at once (tray mode asked for): nothing is loaded or applied, no other line, no config.toml",
         Reach::Reached,
         [](Trial& t) {
             // The test's process owns the mutex for the length of the run. The name is what the
             // program tries to create, and finding it taken is all it learns about the other
             // instance.
             unique_handle mutex(CreateMutexW(nullptr, TRUE, L"veyra_single_instance_mutex"));
             ASSERT_NE(mutex.get(), nullptr);
             // No arguments, which asks for the tray. A program that failed to notice the mutex
             // would stay open, and the wait inside run would end with an exception.
             t.run(VEYRA, {});
             mutex.reset();
             t.expect_messages({"Es läuft bereits eine Instanz von veyra, beende mich selbst"});
             EXPECT_FALSE(fs::exists(t.config_file()));
         }},
        {"RequestNotTaken",
         "`SendMessageTimeoutW` (WM_COPYDATA to the running veyra)",
         "real: the test holds `" + MUTEX_NAME +
             "` and a window of the watcher's class and title that takes no "
             "data (DefWindowProcW answers FALSE)",
         {"Es läuft bereits eine Instanz von veyra, beende mich selbst"},
         "`--save-current` and `--layout` end at once with exit code 1: nothing is loaded, taken or applied, no "
         "config.toml",
         Reach::Reached,
         [](Trial& t) {
             unique_handle mutex(CreateMutexW(nullptr, TRUE, L"veyra_single_instance_mutex"));
             ASSERT_NE(mutex.get(), nullptr);
             // On a thread of its own, whose loop answers the data while this one waits for the runs.
             std::promise<DWORD> ready;
             // Messages sent to a window are handled on the thread that created it, and only while
             // that thread fetches messages. The test's own thread is blocked inside run, so the
             // window could not answer from there.
             std::thread stand_in([&ready] {
                 const unique_hwnd window = create_watcher_stand_in();
                 // Reports the thread's id, or 0 when there is no window. It is set exactly once
                 // on either path, so the wait below ends in both cases.
                 ready.set_value(window ? GetCurrentThreadId() : 0);
                 MSG message{};
                 // The data the program sends is answered inside GetMessageW, which hands sent
                 // messages to the window procedure itself. The loop ends on WM_QUIT, for which
                 // the call returns 0, or on an error, for which it returns -1.
                 while (window && GetMessageW(&message, nullptr, 0, 0) > 0) {
                     DispatchMessageW(&message);
                 }
             });
             const DWORD thread = ready.get_future().get();
             // An if instead of an ASSERT: returning here would destroy a thread that has not been
             // joined, which ends the whole test program. The missing window is reported after the
             // join.
             if (thread != 0) {
                 t.run(VEYRA, {L"--save-current"});
                 // Checked here because the second run overwrites the exit code, and the test sees
                 // just that one.
                 EXPECT_EQ(t.exit_code(), std::optional<DWORD>(1));
                 t.expect_messages({"Es läuft bereits eine Instanz von veyra, beende mich selbst"});
                 t.run(VEYRA, {L"--layout", L"TV"});
                 t.expect_messages({"Es läuft bereits eine Instanz von veyra, beende mich selbst"});
                 EXPECT_FALSE(fs::exists(t.config_file()));
                 // Ends the loop above, so that the join can return. A posted thread message needs
                 // no window, and the thread has had a queue since it created its window.
                 PostThreadMessageW(thread, WM_QUIT, 0, 0);
             }
             stand_in.join();
             EXPECT_NE(thread, 0u) << "no stand-in window";
         },
         Place::Temporary,
         1},
        {"MutexNameTakenByAnEvent",
         "`CreateMutexW`",
         "real: an event of the test holds the name `" + MUTEX_NAME +
             "`, so CreateMutexW returns no handle "
             "(ERROR_INVALID_HANDLE)",
         {UNGUARDED},
         "runs without the guard and says so first: the one-shot run applies as usual",
         Reach::Reached,
         [](Trial& t) {
             // Events and mutexes share one set of names, so an event of this name makes the
             // creation of the mutex fail instead of reporting that it exists.
             unique_handle event(CreateEventW(nullptr, TRUE, FALSE, L"veyra_single_instance_mutex"));
             ASSERT_NE(event.get(), nullptr);
             // Clears what earlier calls left, so that the code read below can come from
             // CreateMutexW alone. The test tries the call itself first, to show that the
             // condition holds before the program meets it.
             SetLastError(ERROR_SUCCESS);
             const unique_handle mutex(CreateMutexW(nullptr, TRUE, L"veyra_single_instance_mutex"));
             EXPECT_EQ(mutex.get(), nullptr);
             EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
             t.store_monitor();
             t.run(VEYRA, {L"--apply-now"});
             event.reset();
             // The warning stands before the start of the apply, as the guard is set up before
             // anything else is done.
             t.expect_messages({UNGUARDED, START, ONE, EXTEND, SIZE_SET});
         }},
    };
    for (auto part : {display_rows, window_rows, file_rows, unreachable_rows}) {
        for (Row& row : part()) {
            // Moved, since each table is a temporary that goes away after its loop, and the rows
            // hold long texts and functions.
            all.push_back(std::move(row));
        }
    }
    return all;
}

const std::vector<Row>& matrix() {
    // Built on first use and kept, so the tests and the document come from the same rows.
    static const std::vector<Row> table = rows();
    return table;
}

std::vector<Row> runnable_rows() {
    // The rows that become tests. An unreachable row let through would bring an empty test name
    // and an action that cannot be called.
    std::vector<Row> runnable;
    std::copy_if(matrix().begin(), matrix().end(), std::back_inserter(runnable),
                 [](const Row& row) { return row.reach != Reach::Unreachable; });
    return runnable;
}

// ---- The document -------------------------------------------------------------------------

std::string cell(const std::string& text) {
    // A bare "|" would end the table cell in Markdown, also inside backticks, and shift the
    // columns after it: "a|b" becomes "a\\|b".
    std::string out;
    for (const char c : text) {
        if (c == '|') {
            out += "\\|";
        } else {
            out += c;
        }
    }
    return out;
}

std::string lines_cell(const Row& row) {
    // Comes before the check for an empty list, because unreachable rows have no lines either and
    // would otherwise read "none", as if a run had been silent.
    if (row.reach == Reach::Unreachable) {
        return "—";
    }
    if (row.lines.empty()) {
        return "none";
    }
    std::string out;
    for (const std::string& line : row.lines) {
        // A table row has to stay on one line of the file, so several messages are joined with a
        // tag. They keep their placeholders, which makes the text the same whatever the desktop's
        // size or the profile's path.
        out += (out.empty() ? "" : "<br>") + ("`" + line + "`");
    }
    return out;
}

std::string outcome_cell(const Row& row) {
    // Has no default, so a compiler that warns about missing cases can point here when Reach gets
    // a new value.
    switch (row.reach) {
        case Reach::Reached:
            return row.outcome;
        case Reach::Unreachable:
            break;
    }
    return "unreachable: " + row.outcome;
}

// Ways of making a call fail that were tried while the matrix was built and that Wine does not
// turn into a failure; kept in the document so that nobody tries them again.
const char* const NO_FAILURE_HERE[] = {
    "A read-only veyra.log or config.toml: Wine run as root opens it for writing, since root passes the Unix "
    "permissions that stand for the attribute (veyra's save checks the attribute itself, see above).",
    "A byte-range lock (LockFileEx) over the whole of config.toml, held by another process: Wine does not hold it "
    "against that file's ReadFile in veyra.",
    "A desktop or window station whose DACL denies everything, or one that does not exist, named in the "
    "start-up information: Wine opens or makes it, and CreateWindowExW succeeds there.",
    "The plug-and-play service stopped: RegisterDeviceNotificationW still succeeds (its row above).",
    "ChangeDisplaySettingsExW to 0 x 0: Wine reports success and changes nothing; 1 x 1 and 100000 x 100000 are "
    "refused.",
    "A full table of window-system handles while a window is created: Wine's server crashes instead of failing "
    "the call, which ends the whole Wine session. The CreatePopupMenu row leaves the one entry the icon needs and "
    "ends the tray start before its window is created.",
};

std::string render_document() {
    std::ostringstream doc;
    // The text is made from the table and fixed strings alone, without dates, paths or results of
    // a run. It has to stay that way, as the test below compares it byte for byte with the
    // committed file.
    doc << "# Fault matrix\n\n"
           "Every Windows call that veyra relies on, made to fail in turn while the real program runs under\n"
           "Wine. Each row says how the failure is made, the failure lines the run logs (each exactly once,\n"
           "and no other failure line), and what becomes of the run. Every run ends with exit code 0 unless\n"
           "its row names another: a one-shot run by itself, a tray run by WM_CLOSE to its watcher window.\n\n"
           "This file is generated from the table in `tests/fault/fault_matrix_test.cpp`. Each row is a\n"
           "test (`FaultMatrix.Row/*`) that checks that its run shows exactly the lines given here;\n"
           "`FaultMatrixDocument.IsTheTable` fails when this file differs from the table and leaves the\n"
           "rendered table as `fault-matrix.md` beside the test programs.\n\n"
           "\"Real\" means Windows itself fails the call, made to by something outside the program. The display\n"
           "calls cannot be made to fail under Wine; for them the test build `veyra_failing_call.exe` runs\n"
           "the program with user32's display functions except one chosen call (`VEYRA_FAIL_CALL`,\n"
           "`VEYRA_FAIL_AT`, `VEYRA_FAIL_RESULT`), which returns the given result without reaching Windows.\n"
           "Those rows store the desktop's monitor at its current size unless they say otherwise.\n\n"
           "In the lines: `%APPDATA%` is the profile of the run, `{monitor}` the id of Wine's one monitor\n"
           "(`DISPLAY\\DEFAULT_MONITOR\\0000&0000`), `{desktop}` the desktop's size, `{os error N}` the\n"
           "system's message for the code followed by ` (os error N)`, and `{hresult 0x…}` the system's\n"
           "message for the code followed by the code in parentheses.\n\n"
           "| call | how the failure is made | line seen | outcome |\n"
           "|---|---|---|---|\n";
    // Goes over all rows, the unreachable ones included. Each field passes through cell, because
    // any of them could contain a "|".
    for (const Row& row : matrix()) {
        doc << "| " << cell(row.call) << " | " << cell(row.how) << " | " << cell(lines_cell(row)) << " | "
            << cell(outcome_cell(row)) << " |\n";
    }
    doc << "\n## Tried, and no failure under Wine\n\n";
    for (const char* note : NO_FAILURE_HERE) {
        doc << "- " << note << "\n";
    }
    return doc.str();
}

// ---- The tests ----------------------------------------------------------------------------

// The row's name in test output, instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Each test gets its own Row as the parameter. The fixture has no state; what a run needs lives in
// the Trial made inside the test.
class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, Row) {
    const Row& row = GetParam();
    // Declared before the trial and so destroyed after it, which the trial needs, as it keeps a
    // pointer to this drive.
    std::optional<FullDisk> disk;
    if (row.place != Place::Temporary) {
        std::string why_not;
        // Opened just for rows that use the drive. Where it cannot be had, such a row is skipped
        // with the reason, and the others still run.
        disk = FullDisk::open(why_not);
        if (!disk) {
            GTEST_SKIP() << why_not;
        }
    }
    // An optional, because the place decides between two constructors and a Trial can be neither
    // copied nor moved; emplace builds it where it stays.
    std::optional<Trial> trial_storage;
    if (row.place == Place::FullDisk) {
        trial_storage.emplace(*disk);
    } else {
        trial_storage.emplace();
    }
    if (row.place == Place::OtherDrive) {
        trial_storage->use_other_drive(*disk);
    }
    Trial& trial = *trial_storage;
    row.perform(trial);
    // A fatal failure inside an action returns to this point instead of ending the test. Without
    // this check, the comparisons below would add errors about a run that was never completed.
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // Catches an action that forgot to let the program end, which would leave nothing to compare
    // and no value to read below.
    ASSERT_TRUE(trial.exit_code().has_value()) << "the row ran no veyra to its end";
    EXPECT_EQ(*trial.exit_code(), row.exit_code);
    // Covers the lines since the last start. In a row with two runs, the earlier one has to be
    // checked by the row's own action.
    const std::vector<std::string> seen = failure_lines(trial.messages());
    EXPECT_EQ(seen, trial.expand(row.lines)) << "failure lines of the run";

    // Prints what was seen in the form of the document's table, also when a comparison above
    // failed, so that the two can be laid side by side.
    std::cout << "| " << row.call << " | " << row.how << " | ";
    for (const std::string& line : seen) {
        std::cout << "`" << trial.placeholders(line) << "` ";
    }
    std::cout << "| exit code " << *trial.exit_code() << " |\n";
}

// With an empty prefix the tests are called FaultMatrix.Row/ConfigIsAFolder and so on. The names
// come from the rows, so a new row in the middle does not rename the ones after it, as numbers
// would.
INSTANTIATE_TEST_SUITE_P(, FaultMatrix, ::testing::ValuesIn(runnable_rows()),
                         [](const ::testing::TestParamInfo<Row>& param) { return param.param.name; });

// A final line break adds no empty line, so "a\\n" and "a" give the same list; the comparison of
// the whole texts at the end of the test covers that case. A carriage return stays part of its
// line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(FaultMatrixDocument, IsTheTable) {
    const std::string rendered = render_document();
    std::cout << rendered;
    // Written before the first check, so that the rendering is there to be copied over the
    // committed file when the test fails.
    write_bytes(program_folder() / "fault-matrix.md", rendered);
    const fs::path committed = program_folder() / "fault-matrix.committed.md";
    ASSERT_TRUE(fs::exists(committed)) << "the build copies docs/fault-matrix.md beside the test programs";
    // The first line that differs, rather than two whole documents.
    const std::string text = read_bytes(committed);
    const std::vector<std::string> wanted = split_lines(rendered);
    const std::vector<std::string> had = split_lines(text);
    const std::string where = "; the rendering is " + utf8(program_folder() / "fault-matrix.md");
    // Runs to the end of the longer text. With three committed lines and four rendered ones, the
    // last round compares "(end of file)" with the fourth line, so a missing row is shown as
    // clearly as a changed one. The ASSERT stops at the first difference.
    for (std::size_t i = 0; i < std::max(wanted.size(), had.size()); ++i) {
        ASSERT_EQ(i < had.size() ? had[i] : "(end of file)", i < wanted.size() ? wanted[i] : "(end of file)")
            << "docs/fault-matrix.md differs from the table in line " << i + 1 << where;
    }
    // Reached when all lines agree. What can still differ is the line break at the very end, which
    // splitting into lines hides.
    EXPECT_TRUE(text == rendered) << "docs/fault-matrix.md differs from the table in its line ends" << where;
}

}  // namespace
}  // namespace veyra::tests
