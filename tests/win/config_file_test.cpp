#include "config/config_file.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "before_replace_hook.hpp"
#include "common/error_text_win.hpp"
#include "common/handles_win.hpp"
#include "config/config_format.hpp"
#include "config/config_paths.hpp"
#include "config/file_primitives_win.hpp"
#include "file_links.hpp"
#include "first_sleep_here.hpp"
#include "full_disk.hpp"
#include "log_capture.hpp"
#include "test_files.hpp"

namespace veyra {
namespace {

namespace fs = std::filesystem;
using tests::filled;
using tests::is_symbolic_link;
using tests::make_hard_link;
using tests::make_symbolic_link;
using tests::read_bytes;
using tests::replace_all;
using tests::set_before_replace_hook;
using tests::TempDir;
using tests::utf8;
using tests::write_bytes;

const std::string VALID_TEXT =
    "# edited by hand\n[config]\nmode = \"clone\"\nunknown = 1\n\n[[monitors]]\ndeviceid = 'DISPLAY\\A\\1'\n"
    "width = 1024\nheight = 768\n";
Config valid_config() {
    return Config{{"clone", 1, 1}, {{"DISPLAY\\A\\1", 1, 1, 1024, 768}}};
}
// The same configuration as veyra writes it: a save may write over it without keeping it.
std::string canonical_text() {
    return render_config(valid_config()).value();
}

// A configuration as the apply pipeline would save it, and one entry with unusual values.
Config new_config() {
    return Config{{"extend", 1, 0},
                  {{"DISPLAY\\DEL1234\\5&1A2B3C4D&0&UID4352", 1, 1, 2560, 1440}, {"", 0, 2, 0, 4294967295u}}};
}

// A user's data folder below a temporary folder, with veyra's log kept in a folder of its own
// so that the tests can delete and replace the data folder freely.
class ConfigFileTest : public ::testing::Test {
protected:
    fs::path folder() const { return dir / "veyra"; }
    fs::path config_file() const { return folder() / "config.toml"; }
    std::string config_path() const { return utf8(config_file()); }

    std::vector<std::string> log_messages() const { return log.messages(); }

    void write_config_file(std::string_view bytes) {
        fs::create_directories(folder());
        write_bytes(config_file(), bytes);
    }

    // Every file in the data folder but config.toml itself.
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        if (fs::is_directory(folder())) {
            for (const auto& entry : fs::directory_iterator(folder())) {
                if (entry.path().filename() != "config.toml") {
                    names.push_back(utf8(entry.path().filename()));
                }
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    tests::LogCapture log;
};

// A save by a holder of the Config that never looked at config.toml.
void save_unseen(const std::string& path, const Config& config) {
    StoredConfig stored{config, std::nullopt, std::nullopt};
    save_config(path, stored);
}

std::string rendered(const Config& config) {
    return render_config(config).value();
}

std::string not_found_line(const std::string& path) {
    return "Keine config.toml gefunden unter " + path + ", erstelle neue Konfiguration";
}

// ---- Loading ----------------------------------------------------------------------------------

TEST_F(ConfigFileTest, LoadWithoutAFileGivesTheDefaultsAndCreatesNothing) {
    EXPECT_EQ(load_config(config_path()).config, Config{});
    EXPECT_EQ(log_messages(), std::vector<std::string>{not_found_line(config_path())});
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(ConfigFileTest, LoadTakesOnlyUtf8TextAndLogsEachFailureOnce) {
    std::string utf16 = "\xFF\xFE";  // VALID_TEXT saved as UTF-16 LE with its byte-order mark
    for (const char c : VALID_TEXT) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        const char* what;
        std::string bytes;
        Config expected;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a valid file", VALID_TEXT, valid_config(), {}},
        {"an empty file", "", Config{}, {}},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + VALID_TEXT, valid_config(), {}},
        {"a UTF-16 file", utf16, Config{}, {not_found_line(config_path())}},
        {"bytes that are not UTF-8", "[config]\nmode = \"\xC0\xAF\"\n", Config{}, {not_found_line(config_path())}},
        {"a wrong type",
         "[config]\nsetonstart = true\n",
         Config{},
         {"Fehler beim Parsen von config.toml (config.setonstart: Ganzzahl von 0 bis 255 erwartet, gefunden: true "
          "(Zeile 2, Spalte 14)), verwende Standard-Konfiguration"}},
        {"a syntax error",
         "[config\n",
         Config{},
         {"Fehler beim Parsen von config.toml (Error while parsing table header: expected ']', saw '\\n' (Zeile 1, "
          "Spalte 8)), verwende Standard-Konfiguration"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_config_file(c.bytes);
        log.clear();
        EXPECT_EQ(load_config(config_path()).config, c.expected);
        EXPECT_EQ(log_messages(), c.log);
        EXPECT_EQ(read_bytes(config_file()), c.bytes);  // loading never touches the file
    }
}

TEST_F(ConfigFileTest, LoadReadsAFileThatAnotherProgramHoldsOpenForWritingAndDeleting) {
    write_config_file(VALID_TEXT);
    const unique_file editor(CreateFileW(config_file().c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
    ASSERT_TRUE(editor.valid());
    EXPECT_EQ(load_config(config_path()).config, valid_config());
    EXPECT_TRUE(log_messages().empty());
}

TEST_F(ConfigFileTest, LoadCountsAFileThatCannotBeOpenedAsMissing) {
    fs::create_directories(config_file());  // a folder where the file should be
    EXPECT_EQ(load_config(config_path()).config, Config{});
    EXPECT_EQ(log_messages(), std::vector<std::string>{not_found_line(config_path())});
}

// ---- Saving -----------------------------------------------------------------------------------

TEST_F(ConfigFileTest, SaveCreatesEveryMissingFolderAndWritesTheRenderedTextThatLoadsBackEqual) {
    const fs::path deep = dir / "a" / "b" / "veyra" / "config.toml";
    save_unseen(utf8(deep), new_config());
    EXPECT_EQ(read_bytes(deep), rendered(new_config()));
    EXPECT_EQ(load_config(utf8(deep)).config, new_config());
    EXPECT_TRUE(log_messages().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(deep.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ConfigFileTest, SaveCreatesTheFolderAgainAfterItWasDeleted) {
    save_unseen(config_path(), valid_config());
    fs::remove_all(folder());
    save_unseen(config_path(), new_config());
    EXPECT_EQ(read_bytes(config_file()), rendered(new_config()));
    EXPECT_TRUE(log_messages().empty());
}

TEST_F(ConfigFileTest, SaveWritesNothingWhenAFileStandsWhereAFolderShouldBe) {
    struct Case {
        fs::path blocker;
        fs::path config;
        DWORD error;
    };
    const Case cases[] = {
        {dir / "veyra", dir / "veyra" / "config.toml", ERROR_ALREADY_EXISTS},
        {dir / "a", dir / "a" / "veyra" / "config.toml", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.config));
        write_bytes(c.blocker, "a file");
        log.clear();
        save_unseen(utf8(c.config), new_config());
        EXPECT_EQ(log_messages(),
                  std::vector<std::string>{"Konnte Konfigurationsverzeichnis " + utf8(c.config.parent_path()) +
                                           " nicht anlegen: " + io_error_text(c.error)});
        EXPECT_EQ(read_bytes(c.blocker), "a file");
    }
}

TEST_F(ConfigFileTest, SaveOfAConfigThatCannotBeRenderedWritesNothing) {
    write_config_file(VALID_TEXT);
    Config config = new_config();
    config.monitors[1].deviceid = "\xC3";  // cut-off UTF-8, which no file could hold
    save_unseen(config_path(), config);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Konnte Konfiguration nicht serialisieren: "
                                                       "monitors[1].deviceid: kein gültiges UTF-8"});
    EXPECT_EQ(read_bytes(config_file()), VALID_TEXT);
    EXPECT_TRUE(other_files().empty());
}

TEST_F(ConfigFileTest, SaveOntoAReadOnlyFileFailsLeavingItAndNoTemporaryFile) {
    write_config_file(canonical_text());
    StoredConfig stored = load_config(config_path());
    ASSERT_EQ(stored.config, valid_config());
    ASSERT_TRUE(SetFileAttributesW(config_file().c_str(), FILE_ATTRIBUTE_READONLY));
    stored.config = new_config();
    const Config before = stored.config;
    save_config(config_path(), stored);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Konnte config.toml nicht schreiben: " + io_error_text(5)});
    EXPECT_EQ(read_bytes(config_file()), canonical_text());
    EXPECT_TRUE(other_files().empty());
    EXPECT_EQ(stored.config, before);  // the new entries stay in memory for the next save
}

TEST_F(ConfigFileTest, SaveKeepsTheExactBytesOfAFileThatDoesNotLoadBesideIt) {
    using namespace std::string_literals;
    const std::string broken[] = {
        "[config]\nmode = \"clone\"\nsetonstart = true   # a typo\n"s,
        "\xFF\xFE[\0c\0o\0n\0f\0i\0g\0]\0\n\0"s,   // UTF-16
        "[config]\nmode = \"\xC0\xAF\"\n\0\r\n"s,  // not UTF-8, with a NUL and a CR
    };
    const std::regex copy_name(R"(config\.defekt-(\d{8}-\d{6})\.toml)");
    for (const auto& bytes : broken) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        fs::remove_all(folder());
        log.clear();
        write_config_file(bytes);
        SYSTEMTIME before{};
        GetSystemTime(&before);
        save_unseen(config_path(), new_config());

        const auto copies = other_files();
        ASSERT_EQ(copies.size(), 1u);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(copies[0], match, copy_name)) << copies[0];
        char date[9];
        snprintf(date, sizeof date, "%04u%02u%02u", before.wYear, before.wMonth, before.wDay);
        EXPECT_EQ(match[1].str().substr(0, 8), date);  // UTC, as the log's timestamps

        EXPECT_EQ(read_bytes(folder() / copies[0]), bytes);
        EXPECT_EQ(read_bytes(config_file()), rendered(new_config()));
        EXPECT_EQ(log_messages(),
                  std::vector<std::string>{"Fehlerhafte config.toml gesichert als " + utf8(folder() / copies[0])});
    }
}

// The names that a copy made within the next seconds would try, up to the given attempt.
std::vector<std::string> copy_names_from_now(KeptCopy kind, int seconds, unsigned attempts) {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t start = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    std::vector<std::string> names;
    for (int second = 0; second < seconds; ++second) {
        for (unsigned attempt = 1; attempt <= attempts; ++attempt) {
            names.push_back(kept_copy_name(kind, start + static_cast<std::uint64_t>(second) * 10000000, attempt));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ConfigFileTest, SaveGivesTheCopyACounterWhenItsNameIsTaken) {
    write_config_file("[config\n");
    const auto taken = copy_names_from_now(KeptCopy::Broken, 10, 1);
    for (const auto& name : taken) {
        write_bytes(folder() / name, "older copy");
    }
    save_unseen(config_path(), new_config());

    const auto files = other_files();
    std::vector<std::string> added;
    std::set_difference(files.begin(), files.end(), taken.begin(), taken.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(std::regex_match(added[0], std::regex(R"(config\.defekt-\d{8}-\d{6}-2\.toml)"))) << added[0];
    EXPECT_EQ(read_bytes(folder() / added[0]), "[config\n");
    for (const auto& name : taken) {
        EXPECT_EQ(read_bytes(folder() / name), "older copy");
    }
    EXPECT_EQ(read_bytes(config_file()), rendered(new_config()));
}

TEST_F(ConfigFileTest, SaveLeavesAFileAloneWhoseBytesCannotBeKept) {
    struct Case {
        const char* what;
        std::string bytes;
        KeptCopy kind;
        std::string line;
    };
    const Case cases[] = {
        {"a file that does not load", "[config]\nmode = 'unterminated\n", KeptCopy::Broken,
         "Konnte fehlerhafte config.toml nicht sichern: " + io_error_text(ERROR_FILE_EXISTS)},
        {"a file changed outside veyra", VALID_TEXT, KeptCopy::External,
         "Konnte außerhalb von veyra geänderte config.toml nicht sichern: " + io_error_text(ERROR_FILE_EXISTS)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        log.clear();
        write_config_file(c.bytes);
        // Every name a copy could take in the next seconds is taken (by older copies of other bytes).
        const auto taken = copy_names_from_now(c.kind, 4, 100);
        for (const auto& name : taken) {
            write_bytes(folder() / name, "x");
        }
        save_unseen(config_path(), new_config());
        EXPECT_EQ(log_messages(), std::vector<std::string>{c.line});
        EXPECT_EQ(read_bytes(config_file()), c.bytes);
        EXPECT_EQ(other_files(), taken);
    }
}

TEST_F(ConfigFileTest, SaveThatCannotReplaceTheFileLeavesItAndNoTemporaryFile) {
    // An editor holds config.toml open without letting it be deleted or replaced.
    write_config_file(canonical_text());
    StoredConfig stored = load_config(config_path());
    ASSERT_EQ(stored.config, valid_config());
    stored.config = new_config();
    {
        const unique_file editor(CreateFileW(config_file().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(editor.valid());
        save_config(config_path(), stored);
    }
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Konnte config.toml nicht schreiben: " +
                                                       io_error_text(ERROR_SHARING_VIOLATION)});
    EXPECT_EQ(read_bytes(config_file()), canonical_text());
    EXPECT_TRUE(other_files().empty());  // nor any file that a failed replace could leave
}

// ---- What a save does with what it finds --------------------------------------------------------

// One user's data folder, and another program's handle on config.toml (a backup tool, a virus
// scanner), released at once or when the save waits for it.
class Scene {
public:
    Scene() { fs::create_directories(folder()); }
    ~Scene() { release(); }

    fs::path folder() const { return dir_ / "veyra"; }
    fs::path config_file() const { return folder() / "config.toml"; }
    std::string config_path() const { return utf8(config_file()); }
    fs::path outside(std::string_view name) const { return dir_ / name; }

    void write_config(std::string_view bytes) const { write_bytes(config_file(), bytes); }

    // Opens config.toml as that program would, sharing only what `share` allows.
    void hold(DWORD share) {
        lock_.reset(CreateFileW(config_file().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock_.valid()) << "error " << GetLastError();
    }
    // The same, let go when the save first waits to try the file again.
    void hold_until_the_save_waits(DWORD share) {
        hold(share);
        wait_.emplace([this] { lock_.reset(); });
    }
    // True when the save waited.
    bool waited() const { return waited_; }
    void release() {
        if (wait_) {
            waited_ = wait_->stopped();
            wait_.reset();
        }
        lock_.reset();
    }

    // Every name in the data folder but config.toml itself.
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            if (entry.path().filename() != "config.toml") {
                names.push_back(utf8(entry.path().filename()));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempDir dir_;
    unique_file lock_;
    std::optional<tests::FirstSleepHere> wait_;
    bool waited_ = false;
};

const std::string EDITED_TEXT = "[config]\nmode = \"extend\"   # edited while veyra ran\n";
const std::string BROKEN_TEXT = "[config\n";
const std::string BROKEN_LINE =
    "Fehler beim Parsen von config.toml (Error while parsing table header: expected ']', saw '\\n' (Zeile 1, "
    "Spalte 8)), verwende Standard-Konfiguration";

std::string extern_line(std::string_view copy = "{copy}") {
    return "Außerhalb von veyra geänderte config.toml gesichert als " + std::string(copy);
}

struct KeptFile {
    std::string kind;  // "defekt", "extern" or "vorher"
    std::string bytes;
    friend bool operator==(const KeptFile&, const KeptFile&) = default;
    friend void PrintTo(const KeptFile& kept, std::ostream* out) {
        *out << kept.kind << ": " << ::testing::PrintToString(kept.bytes);
    }
};

// The kept copies in the data folder, and the path of the last one (which "{copy}" stands for
// in a row's lines); any other file there fails the test.
struct KeptFiles {
    std::vector<KeptFile> files;
    std::string copy_path;
};
KeptFiles kept_files(const Scene& scene) {
    static const std::regex kept_name(R"(config\.(defekt|extern|vorher)-\d{8}-\d{6}(-\d+)?\.toml)");
    KeptFiles kept;
    for (const auto& name : scene.other_files()) {
        std::smatch match;
        if (!std::regex_match(name, match, kept_name)) {
            ADD_FAILURE() << "unexpected file " << name;
            continue;
        }
        kept.files.push_back({match[1].str(), read_bytes(scene.folder() / name)});
        kept.copy_path = utf8(scene.folder() / name);
    }
    return kept;
}

// A row: what config.toml is when veyra loads it, what happens to it before veyra saves, and
// what the data folder and the log hold afterwards.
struct SaveRow {
    const char* what;
    std::function<void(Scene&)> at_load;
    std::function<void(Scene&)> before_save;
    int saves;
    std::optional<std::string> config_after;  // nothing: the text the save rendered
    std::vector<KeptFile> kept;
    std::vector<std::string> log;  // "{copy}" stands for the kept copy's path, "{path}" for config.toml's
    std::function<void(Scene&)> check_after = nullptr;
};

TEST_F(ConfigFileTest, SaveReplacesOnlyBytesVeyraLoadedOrWroteAndKeepsAnyOthersOnceBesideIt) {
    const std::string new_text = rendered(new_config());
    const std::string write_failed = "Konnte config.toml nicht schreiben: " + io_error_text(ERROR_ACCESS_DENIED);
    const auto nothing = [](Scene&) {};
    const auto valid = [](Scene& scene) { scene.write_config(canonical_text()); };

    const SaveRow rows[] = {
        {"valid and unchanged", valid, nothing, 1, std::nullopt, {}, {}},
        {"valid and edited since",
         valid,
         [](Scene& scene) { scene.write_config(EDITED_TEXT); },
         1,
         std::nullopt,
         {{"extern", EDITED_TEXT}},
         {extern_line()}},
        {"locked without sharing at load, valid at save",
         [](Scene& scene) {
             scene.write_config(VALID_TEXT);
             scene.hold(0);
         },
         [](Scene& scene) { scene.release(); },
         1,
         std::nullopt,
         {{"extern", VALID_TEXT}},
         {not_found_line("{path}"), extern_line()}},
        {"missing at load and written before the save",
         nothing,
         valid,
         1,
         std::nullopt,
         {{"extern", canonical_text()}},
         {not_found_line("{path}"), extern_line()}},
        {"empty at load and then written",
         [](Scene& scene) { scene.write_config(""); },
         valid,
         1,
         std::nullopt,
         {{"extern", canonical_text()}},
         {extern_line()}},
        {"empty at load and then written with a typo",
         [](Scene& scene) { scene.write_config(""); },
         [](Scene& scene) { scene.write_config(BROKEN_TEXT); },
         1,
         std::nullopt,
         {{"defekt", BROKEN_TEXT}},
         {"Fehlerhafte config.toml gesichert als {copy}"}},
        {"broken and read-only, three saves in a row",
         [](Scene& scene) {
             scene.write_config(BROKEN_TEXT);
             ASSERT_TRUE(SetFileAttributesW(scene.config_file().c_str(), FILE_ATTRIBUTE_READONLY));
         },
         nothing,
         3,
         BROKEN_TEXT,
         {{"defekt", BROKEN_TEXT}},
         {BROKEN_LINE, "Fehlerhafte config.toml gesichert als {copy}", write_failed,
          "config.toml ist bereits gesichert als {copy}", write_failed, "config.toml ist bereits gesichert als {copy}",
          write_failed}},
        {"locked without sharing at save",
         valid,
         [](Scene& scene) { scene.hold(0); },
         1,
         canonical_text(),
         {},
         {"Konnte config.toml nicht lesen und lasse sie unverändert: " + io_error_text(ERROR_SHARING_VIOLATION)}},
        {"a hard link to another file planted at the temporary name",
         valid,
         [](Scene& scene) {
             write_bytes(scene.outside("victim.txt"), "not veyra's");
             ASSERT_TRUE(make_hard_link(scene.folder() / "config.toml.tmp", scene.outside("victim.txt")));
         },
         1,
         std::nullopt,
         {},
         {},
         [](Scene& scene) { EXPECT_EQ(read_bytes(scene.outside("victim.txt")), "not veyra's"); }},
        {"temporary files left by a save that was cut short",
         [](Scene& scene) {
             scene.write_config(canonical_text());
             write_bytes(scene.folder() / "config.toml.tmp", "the new text, half written");
             // What config.toml held before that save, whose entries it still holds.
             write_bytes(scene.folder() / "config.toml.old.tmp", "[config]\nmode = \"clone\"\n");
             write_bytes(scene.folder() / "config.toml.copy.tmp", "[con");
         },
         [](Scene& scene) { EXPECT_EQ(scene.other_files(), std::vector<std::string>{}) << "left after the load"; },
         1,
         std::nullopt,
         {},
         {}},
        {"a hard link to another file planted at the kept copy's temporary name",
         [](Scene& scene) { scene.write_config(BROKEN_TEXT); },
         [](Scene& scene) {
             write_bytes(scene.outside("victim.txt"), "not veyra's");
             ASSERT_TRUE(make_hard_link(scene.folder() / "config.toml.copy.tmp", scene.outside("victim.txt")));
         },
         1,
         std::nullopt,
         {{"defekt", BROKEN_TEXT}},
         {BROKEN_LINE, "Fehlerhafte config.toml gesichert als {copy}"},
         [](Scene& scene) { EXPECT_EQ(read_bytes(scene.outside("victim.txt")), "not veyra's"); }},
        {"held without sharing just before the save, until it waits",
         valid,
         [](Scene& scene) { scene.hold_until_the_save_waits(0); },
         1,
         std::nullopt,
         {},
         {},
         [](Scene& scene) { EXPECT_TRUE(scene.waited()); }},
        {"held without delete sharing just before the save, until it waits",
         valid,
         [](Scene& scene) { scene.hold_until_the_save_waits(FILE_SHARE_READ | FILE_SHARE_WRITE); },
         1,
         std::nullopt,
         {},
         {},
         [](Scene& scene) { EXPECT_TRUE(scene.waited()); }},
        {"a symbolic link to a file in another folder",
         [](Scene& scene) {
             fs::create_directories(scene.outside("elsewhere"));
             write_bytes(scene.outside("elsewhere") / "real.toml", canonical_text());
             std::string why;
             ASSERT_TRUE(make_symbolic_link(scene.config_file(), scene.outside("elsewhere") / "real.toml", why)) << why;
         },
         nothing,
         1,
         std::nullopt,
         {},
         {},
         [&new_text](Scene& scene) {
             EXPECT_TRUE(is_symbolic_link(scene.config_file()));
             EXPECT_EQ(read_bytes(scene.outside("elsewhere") / "real.toml"), new_text);
             EXPECT_EQ(std::distance(fs::directory_iterator(scene.outside("elsewhere")), fs::directory_iterator()), 1);
         }},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        Scene scene;
        row.at_load(scene);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        StoredConfig stored = load_config(scene.config_path());
        stored.config = new_config();
        row.before_save(scene);
        for (int save = 0; save < row.saves; ++save) {
            save_config(scene.config_path(), stored);
        }
        scene.release();

        EXPECT_EQ(read_bytes(scene.config_file()), row.config_after.value_or(new_text));
        const KeptFiles kept = kept_files(scene);
        EXPECT_EQ(kept.files, row.kept);
        EXPECT_EQ(log_messages(), filled(row.log, {{"{copy}", kept.copy_path}, {"{path}", scene.config_path()}}));
        if (row.check_after) {
            row.check_after(scene);
        }
    }
}

// What the first save after a load, which adds one monitor as the apply pipeline does, makes of
// the file that was loaded: a text that still loads as its Config plus the new entry keeps all
// its bytes and gets the entry after them; any other is rendered anew, kept once beside it
// unless it was veyra's own render already.
TEST_F(ConfigFileTest, ASaveAfterALoadAppendsTheNewEntriesToTheLoadedTextWhereThatLoadsBackEqual) {
    const MonitorConfig added{"DISPLAY\\NEW0001\\5&1A2B3C4D&0&UID'7", 1, 1, 2560, 1440};
    const std::string added_text =
        "\n[[monitors]]\ndeviceid = '''DISPLAY\\NEW0001\\5&1A2B3C4D&0&UID'7'''\n"
        "setonstart = 1\nsetonchange = 1\nwidth = 2560\nheight = 1440\n";
    const auto grown = [&](Config config) {
        config.monitors.push_back(added);
        return config;
    };
    const std::string hand_written =
        "# Büro, links\r\n[config]\r\nmode = \"clone\"   # für den Beamer\r\nunknown = 1\r\n\r\n[[monitors]]\r\n"
        "deviceid = \"DISPLAY\\\\A\\\\1\"\r\nwidth = 1024\r\nheight = 768\r\nnote = 'links'";
    const std::string inline_array =
        "monitors = [{ deviceid = 'DISPLAY\\A\\1', width = 1024, height = 768 }]\n\n[config]\nmode = \"clone\"\n";
    const std::string positional = "config = ['clone']\nmonitors = [['DISPLAY\\A\\1', 1, 1, 1024, 768]]\n";
    // Layouts come after the monitors; a new entry belongs before them, so such a file is
    // rendered anew.
    Config with_layout = valid_config();
    with_layout.layouts = {{1, 1, "DISPLAY\\A\\1", {{"DISPLAY\\A\\1", -1920, 0}}}};
    const std::string layout_hand_written = rendered(with_layout) + "# daheim\n";
    struct Case {
        const char* what;
        std::string at_load;
        std::string after;
        std::vector<KeptFile> kept;
        std::vector<std::string> log;  // "{copy}" stands for the kept copy's path
    };
    const Case cases[] = {
        {"veyra's own render: the appended text is the whole render",
         rendered(new_config()),
         rendered(grown(new_config())),
         {},
         {}},
        {"hand-written: comments, unknown keys, CRLF, no final line feed",
         hand_written,
         hand_written + "\n" + added_text,
         {},
         {}},
        {"veyra's own render without monitors, whose marker the entries cannot follow",
         rendered(Config{}),
         rendered(grown(Config{})),
         {},
         {}},
        {"an empty file", "", rendered(grown(Config{})), {}, {}},
        {"the monitors as an inline array",
         inline_array,
         rendered(grown(valid_config())),
         {{"vorher", inline_array}},
         {"Vorherige config.toml gesichert als {copy}"}},
        {"a positional element",
         positional,
         rendered(grown(valid_config())),
         {{"vorher", positional}},
         {"Vorherige config.toml gesichert als {copy}"}},
        {"veyra's own render with a layout: the new entry before the layout, nothing to keep",
         rendered(with_layout),
         rendered(grown(with_layout)),
         {},
         {}},
        {"a hand-written file with a layout: rendered anew, the file kept",
         layout_hand_written,
         rendered(grown(with_layout)),
         {{"vorher", layout_hand_written}},
         {"Vorherige config.toml gesichert als {copy}"}},
        {"a file that does not load",
         BROKEN_TEXT,
         rendered(grown(Config{})),
         {{"defekt", BROKEN_TEXT}},
         {BROKEN_LINE, "Fehlerhafte config.toml gesichert als {copy}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.write_config(c.at_load);
        log.clear();
        StoredConfig stored = load_config(scene.config_path());
        stored.config.monitors.push_back(added);
        save_config(scene.config_path(), stored);

        EXPECT_EQ(read_bytes(scene.config_file()), c.after);
        EXPECT_EQ(load_config(scene.config_path()).config, stored.config);
        const KeptFiles kept = kept_files(scene);
        EXPECT_EQ(kept.files, c.kept);
        EXPECT_EQ(log_messages(), filled(c.log, {{"{copy}", kept.copy_path}}));
    }
}

// Another program writes config.toml while a save runs, after the save read it and before the
// replace: what that program wrote is kept, not deleted with the file the replace moves aside.
TEST_F(ConfigFileTest, AnEditThatLandsDuringTheSaveIsKeptBesideTheNewFile) {
    const auto rename_over = [](Scene& scene, const std::string& bytes) {
        write_bytes(scene.folder() / "editor.swp", bytes);
        ASSERT_TRUE(MoveFileExW((scene.folder() / "editor.swp").c_str(), scene.config_file().c_str(),
                                MOVEFILE_REPLACE_EXISTING));
    };
    const auto write_in_place = [](Scene& scene, const std::string& bytes) {
        const unique_file file(CreateFileW(scene.config_file().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           TRUNCATE_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.valid());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    };
    // The most common hand edit: one number for another of as many digits.
    std::string same_length = canonical_text();
    replace_all(same_length, "1024", "1280");
    const std::string earlier_copy = "config.extern-20260101-000000.toml";
    struct Case {
        const char* what;
        std::function<void(Scene&, const std::string&)> edit;
        std::string bytes;
        std::vector<KeptFile> kept;
        std::vector<std::string> log;
        std::optional<std::string> kept_before = std::nullopt;  // a copy of the edit there before the save
    };
    const Case cases[] = {
        {"an editor's rename over it", rename_over, EDITED_TEXT, {{"extern", EDITED_TEXT}}, {extern_line()}},
        {"a write in place, with a typo",
         write_in_place,
         BROKEN_TEXT,
         {{"defekt", BROKEN_TEXT}},
         {"Fehlerhafte config.toml gesichert als {copy}"}},
        {"a write in place of the same length",
         write_in_place,
         same_length,
         {{"extern", same_length}},
         {extern_line()}},
        {"the same bytes written again", write_in_place, canonical_text(), {}, {}},
        {"bytes that a kept copy holds already",
         rename_over,
         EDITED_TEXT,
         {{"extern", EDITED_TEXT}},
         {"config.toml ist bereits gesichert als {copy}"},
         earlier_copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.write_config(canonical_text());
        if (c.kept_before) {
            write_bytes(scene.folder() / *c.kept_before, c.bytes);
        }
        StoredConfig stored = load_config(scene.config_path());
        stored.config = new_config();
        log.clear();
        set_before_replace_hook([&] { c.edit(scene, c.bytes); });
        save_config(scene.config_path(), stored);
        set_before_replace_hook(nullptr);

        EXPECT_EQ(read_bytes(scene.config_file()), rendered(new_config()));
        const KeptFiles kept = kept_files(scene);
        EXPECT_EQ(kept.files, c.kept);
        EXPECT_EQ(log_messages(), filled(c.log, {{"{copy}", kept.copy_path}}));
    }
}

// The two lines of a file moved aside during a save whose copy cannot be made: each names the
// file that still holds the edit.
TEST_F(ConfigFileTest, AnEditMovedAsideThatCannotBeKeptStaysWhereItsLineSays) {
    struct Case {
        const char* what;
        std::string bytes;
        KeptCopy kind;
        std::string line;  // "{old}" stands for the moved-aside file's path
    };
    const Case cases[] = {
        {"an edit that does not load", BROKEN_TEXT, KeptCopy::Broken,
         "Konnte fehlerhafte config.toml nicht sichern, sie bleibt unter {old}: " + io_error_text(ERROR_FILE_EXISTS)},
        {"an edit that loads", EDITED_TEXT, KeptCopy::External,
         "Konnte außerhalb von veyra geänderte config.toml nicht sichern, sie bleibt unter {old}: " +
             io_error_text(ERROR_FILE_EXISTS)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.write_config(canonical_text());
        StoredConfig stored = load_config(scene.config_path());
        stored.config = new_config();
        // Every name a copy of this kind could take in the next seconds is taken; the other kind's are free.
        const auto taken = copy_names_from_now(c.kind, 4, 100);
        for (const auto& name : taken) {
            write_bytes(scene.folder() / name, "x");
        }
        log.clear();
        set_before_replace_hook([&] { write_bytes(scene.config_file(), c.bytes); });
        save_config(scene.config_path(), stored);
        set_before_replace_hook(nullptr);

        const fs::path old = scene.folder() / "config.toml.old.tmp";
        EXPECT_EQ(read_bytes(scene.config_file()), rendered(new_config()));
        EXPECT_EQ(read_bytes(old), c.bytes);
        EXPECT_EQ(log_messages(), filled({c.line}, {{"{old}", utf8(old)}}));
        std::vector<std::string> expected = taken;
        expected.push_back("config.toml.old.tmp");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scene.other_files(), expected);
    }
}

// A program that writes config.toml in parts and keeps it open in between, letting others read,
// write and delete it meanwhile: it writes from the start of the file, then on from where it was.
class PartWriter {
public:
    explicit PartWriter(const fs::path& file)
        : file_(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr)) {}
    bool valid() const { return file_.valid(); }
    bool write(std::string_view part) {
        DWORD written = 0;
        return WriteFile(file_.get(), part.data(), static_cast<DWORD>(part.size()), &written, nullptr) &&
               written == part.size() && SetEndOfFile(file_.get());
    }
    void close() { file_.reset(); }

private:
    unique_file file_;
};

// The writer's first part is what a save reads and decides on; the replace moves the file aside
// with the writer still in it, and the writer's later parts land in that file. It is kept as a
// copy, never deleted, whatever it held when the save looked, so the whole edit is in the copy;
// the same holds for a file that a save cut short left moved aside, at the next start.
TEST_F(ConfigFileTest, AFileThatAnotherProgramStillWritesToIsKeptWholeAfterASaveOrAStart) {
    Config many{{"extend", 1, 1}, {}};
    for (unsigned i = 0; i < 3000; ++i) {
        many.monitors.push_back({"DISPLAY\\PRT" + std::to_string(i) + "\\5&1A2B3C4D&0&UID4352", 1, 1, 1920, 1080});
    }
    const std::string large = rendered(many);   // about 330 KB, read in several pieces
    const std::size_t half = large.size() / 2;  // in the middle of an entry: the first part does not load
    Config grown = valid_config();
    grown.monitors.push_back({"DISPLAY\\B\\2", 1, 1, 1920, 1080});
    const std::string grown_text = VALID_TEXT + render_monitor_entries(grown.monitors, 1).value();
    const std::string rest = "\n# written after veyra's save\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // in the data folder at first
        std::string held;                                        // the file the writer holds
        std::string first;                                       // what it writes before veyra looks
        std::string rest;                                        // and after
        bool save;  // the writer starts after a load and before a save; or before a load alone
        std::string config_after;
        std::vector<std::pair<std::string, std::string>>
            lines;  // a line's text before the copy's path, and the copy's bytes
    };
    const std::string extern_kept = "Außerhalb von veyra geänderte config.toml gesichert als ";
    const Case cases[] = {
        {"a small file during a save",
         {{"config.toml", canonical_text()}},
         "config.toml",
         EDITED_TEXT,
         rest,
         true,
         rendered(new_config()),
         {{extern_kept, EDITED_TEXT}, {extern_kept, EDITED_TEXT + rest}}},
        {"a large file during a save",
         {{"config.toml", canonical_text()}},
         "config.toml",
         large.substr(0, half),
         large.substr(half),
         true,
         rendered(new_config()),
         {{"Fehlerhafte config.toml gesichert als ", large.substr(0, half)}, {extern_kept, large}}},
        {"a file moved aside, at the next start",
         {{"config.toml", grown_text}, {"config.toml.old.tmp", VALID_TEXT}},
         "config.toml.old.tmp",
         VALID_TEXT,
         rest,
         false,
         grown_text,
         {{extern_kept, VALID_TEXT + rest}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        for (const auto& [name, bytes] : c.files) {
            write_bytes(scene.folder() / name, bytes);
        }
        log.clear();
        std::optional<StoredConfig> loaded;
        if (c.save) {
            loaded = load_config(scene.config_path());  // before the writer's first part
        }
        PartWriter writer(scene.folder() / c.held);
        ASSERT_TRUE(writer.valid()) << "error " << GetLastError();
        ASSERT_TRUE(writer.write(c.first));
        if (c.save) {
            loaded->config = new_config();
            save_config(scene.config_path(), *loaded);
        } else {
            (void)load_config(scene.config_path());
        }
        EXPECT_TRUE(writer.write(c.rest));
        writer.close();

        EXPECT_EQ(read_bytes(scene.config_file()), c.config_after);
        std::map<std::string, std::string> copies;  // bytes -> path
        for (const auto& name : scene.other_files()) {
            copies[read_bytes(scene.folder() / name)] = utf8(scene.folder() / name);
        }
        std::vector<std::string> expected;
        for (const auto& [text, bytes] : c.lines) {
            expected.push_back(text + (copies.count(bytes) != 0 ? copies[bytes] : "(no copy holds these bytes)"));
        }
        EXPECT_EQ(log_messages(), expected);
        EXPECT_EQ(copies.size(), c.lines.size()) << "the copies and nothing else beside config.toml";
    }
}

// The path of the file behind the name, every link followed, as the system gives it.
std::string final_path(const fs::path& name) {
    const unique_file file(CreateFileW(name.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    wchar_t path[MAX_PATH * 4];
    const DWORD length = file ? GetFinalPathNameByHandleW(file.get(), path, MAX_PATH * 4, FILE_NAME_NORMALIZED) : 0;
    return utf8(fs::path(std::wstring(path, length)));
}

// config.toml a symbolic link into a folder of the user's: there veyra makes and removes only
// names that say veyra, and leaves the user's own files, whatever their names, alone.
TEST_F(ConfigFileTest, ThroughASymbolicLinkOnlyNamesThatSayVeyraAreMadeOrRemovedBesideItsTarget) {
    const std::string old_text = canonical_text();
    Config grown = valid_config();
    grown.monitors.push_back({"DISPLAY\\B\\2", 1, 1, 1920, 1080});
    const std::string new_text = rendered(grown);
    // The user's own files beside the target, with the names a save uses in veyra's folder.
    const std::vector<std::pair<std::string, std::string>> users = {
        {"real.toml.tmp", "the user's draft"}, {"real.toml.old.tmp", old_text}, {"real.toml.copy.tmp", "x"}};
    struct Case {
        const char* what;
        std::optional<std::string> real_at_load;                  // nothing: as the user wrote it
        std::vector<std::pair<std::string, std::string>> veyras;  // left by a save cut short
        std::string real_after_load;
        bool noted = false;               // the save's note of the target beside config.toml
        bool target_moved_aside = false;  // cut between the replace's two renames: the link points at nothing
    };
    const Case cases[] = {
        {"a plain start and save", std::nullopt, {}, old_text},
        {"the new text half written", std::nullopt, {{"real.toml.veyra.tmp", new_text.substr(0, 30)}}, old_text, true},
        {"replaced, the file moved aside not yet removed", new_text, {{"real.toml.veyra-old.tmp", old_text}}, new_text},
        {"the same, noted", new_text, {{"real.toml.veyra-old.tmp", old_text}}, new_text, true},
        {"moved aside, the new text not yet in its place",
         std::nullopt,
         {{"real.toml.veyra.tmp", new_text}},
         old_text,
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        const fs::path elsewhere = scene.outside("projects");
        fs::create_directories(elsewhere);
        write_bytes(elsewhere / "real.toml", c.real_at_load.value_or(old_text));
        for (const auto& [name, bytes] : users) {
            write_bytes(elsewhere / name, bytes);
        }
        for (const auto& [name, bytes] : c.veyras) {
            write_bytes(elsewhere / name, bytes);
        }
        if (c.noted) {
            write_bytes(scene.folder() / "config.toml.link.tmp", final_path(elsewhere / "real.toml"));
        }
        if (c.target_moved_aside) {
            fs::rename(elsewhere / "real.toml", elsewhere / "real.toml.veyra-old.tmp");
        }
        std::string why;
        ASSERT_TRUE(make_symbolic_link(scene.config_file(), elsewhere / "real.toml", why)) << why;
        log.clear();

        StoredConfig stored = load_config(scene.config_path());
        EXPECT_EQ(rendered(stored.config), c.real_after_load);
        EXPECT_EQ(read_bytes(elsewhere / "real.toml"), c.real_after_load);
        const auto names_in = [](const fs::path& folder) {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder)) {
                names.push_back(utf8(entry.path().filename()));
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> expected_names = {"real.toml", "real.toml.copy.tmp", "real.toml.old.tmp",
                                                         "real.toml.tmp"};
        EXPECT_EQ(names_in(elsewhere), expected_names) << "after the load";

        stored.config = grown;
        // While the target is replaced, the note beside config.toml names it.
        std::string note_at_replace;
        set_before_replace_hook([&] {
            const fs::path note = scene.folder() / "config.toml.link.tmp";
            note_at_replace = fs::exists(note) ? read_bytes(note) : "(no note)";
        });
        save_config(scene.config_path(), stored);
        set_before_replace_hook(nullptr);
        EXPECT_EQ(note_at_replace, final_path(elsewhere / "real.toml"));
        EXPECT_TRUE(is_symbolic_link(scene.config_file()));
        EXPECT_EQ(read_bytes(elsewhere / "real.toml"), new_text);
        EXPECT_EQ(names_in(elsewhere), expected_names) << "after the save";
        for (const auto& [name, bytes] : users) {
            EXPECT_EQ(read_bytes(elsewhere / name), bytes) << name;
        }
        EXPECT_EQ(scene.other_files(), std::vector<std::string>{});
        EXPECT_EQ(log_messages(), std::vector<std::string>{});
        tests::remove_symbolic_link(scene.config_file());
    }
}

// config.toml a link to a file on another drive (the small drive the test run mounts as V:): a
// file moved aside beside the target cannot be renamed into veyra's folder, so its copy is
// written there whole before it goes; one that another program still writes to cannot be copied
// yet, and its line names it. A moved-aside file left there is settled at the next start, or
// before the next save, and stands in a save's way only while it can be neither kept nor removed.
TEST_F(ConfigFileTest, AnEditBesideALinksTargetOnAnotherDriveReachesTheDataFolder) {
    std::string why_not;
    const std::optional<tests::FullDisk> drive = tests::FullDisk::open(why_not);
    if (!drive) {
        GTEST_SKIP() << why_not;
    }
    Config grown = new_config();
    grown.monitors.push_back({"DISPLAY\\B\\2", 1, 1, 1920, 1080});
    struct Case {
        const char* what;
        std::string real;                 // the target at the load
        std::optional<std::string> left;  // a file moved aside left beside it
        bool left_held;                   // held by a writer until after the first save
        std::optional<std::string> edit;  // what an editor saves over the target during the first save
        std::vector<std::string> lines;   // of the load and the first save; "{copy}", "{left}"
        std::optional<std::string> kept;  // what the kept copy holds
    };
    const std::string not_kept =
        "Konnte außerhalb von veyra geänderte config.toml nicht sichern, sie bleibt unter {left}: " +
        io_error_text(ERROR_SHARING_VIOLATION);
    const Case cases[] = {
        {"an edit that lands during a save",
         canonical_text(),
         std::nullopt,
         false,
         EDITED_TEXT,
         {extern_line()},
         EDITED_TEXT},
        {"an edit left beside the target",
         canonical_text(),
         EDITED_TEXT,
         false,
         std::nullopt,
         {extern_line()},
         EDITED_TEXT},
        {"an edit left beside the target, its writer still at it",
         canonical_text(),
         EDITED_TEXT,
         true,
         std::nullopt,
         {not_kept, not_kept, "Konnte config.toml nicht schreiben: " + io_error_text(ERROR_ALREADY_EXISTS)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        const fs::path elsewhere = drive->root() / "projects";
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        const fs::path real = elsewhere / "real.toml";
        write_bytes(real, c.real);
        std::string why;
        ASSERT_TRUE(make_symbolic_link(scene.config_file(), real, why)) << why;
        const std::string left_path = final_path(real) + ".veyra-old.tmp";
        std::optional<PartWriter> writer;
        if (c.left) {
            write_bytes(left_path, *c.left);
            if (c.left_held) {
                writer.emplace(fs::u8path(left_path));
                ASSERT_TRUE(writer->valid());
            }
        }
        log.clear();

        StoredConfig stored = load_config(scene.config_path());
        stored.config = new_config();
        if (c.edit) {
            set_before_replace_hook([&] {
                write_bytes(elsewhere / "real.swp", *c.edit);
                ASSERT_TRUE(MoveFileExW((elsewhere / "real.swp").c_str(), real.c_str(), MOVEFILE_REPLACE_EXISTING));
            });
        }
        save_config(scene.config_path(), stored);
        set_before_replace_hook(nullptr);
        const KeptFiles kept = kept_files(scene);
        EXPECT_EQ(log_messages(), filled(c.lines, {{"{copy}", kept.copy_path}, {"{left}", left_path}}));
        const std::vector<KeptFile> kept_at_first =
            c.kept ? std::vector<KeptFile>{{"extern", *c.kept}} : std::vector<KeptFile>{};
        EXPECT_EQ(kept.files, kept_at_first);

        // The save after it, once nothing writes to the file left there any more.
        writer.reset();
        log.clear();
        stored.config = grown;
        EXPECT_TRUE(save_config(scene.config_path(), stored));
        EXPECT_EQ(parse_config(read_bytes(real)).value(), grown);
        EXPECT_TRUE(is_symbolic_link(scene.config_file()));
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(elsewhere)) {
            beside.push_back(utf8(entry.path().filename()));
        }
        EXPECT_EQ(beside, std::vector<std::string>{"real.toml"});
        const std::string kept_line = c.left_held ? extern_line(kept_files(scene).copy_path) : std::string();
        EXPECT_EQ(log_messages(), c.left_held ? std::vector<std::string>{kept_line} : std::vector<std::string>{});
        const std::vector<KeptFile> kept_after = {{"extern", EDITED_TEXT}};
        EXPECT_EQ(kept_files(scene).files, kept_after);
        tests::remove_symbolic_link(scene.config_file());
    }
}

// What a load finds when a save was cut short (the process killed, the power gone) at each of
// its steps, and what it makes of it. ReplaceFileW renames config.toml to the displaced name
// and only then the new text to config.toml: between the two there is no config.toml at all.
TEST_F(ConfigFileTest, LoadPutsRightWhatASaveCutShortLeftAndRemovesOnlyWhatStandsElsewhere) {
    const std::string old_text = VALID_TEXT;
    Config grown = valid_config();
    grown.monitors.push_back({"DISPLAY\\B\\2", 1, 1, 1920, 1080});
    // What a save writes over the hand-written file: the same text, the new entry after it.
    const std::string new_text = old_text + render_monitor_entries(grown.monitors, 1).value();
    const std::string foreign = "[config]\nmode = \"extend\"\n# the user's\n";
    // The configuration with one layout of its second monitor to the right or the left.
    const auto with_layout = [](Config config, std::int32_t x) {
        config.layouts = {{1, 1, "DISPLAY\\A\\1", {{"DISPLAY\\A\\1", 0, 0}, {"DISPLAY\\B\\2", x, 0}}}};
        return config;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name in the data folder, bytes
        std::optional<std::string> config_after;                 // nothing: no config.toml
        Config loaded;
        std::vector<std::pair<std::string, std::string>> others_after;  // "{kept}": a kept copy's name
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"the new text half written",
         {{"config.toml", old_text}, {"config.toml.tmp", new_text.substr(0, 40)}},
         old_text,
         valid_config(),
         {},
         {}},
        {"the new text written, not yet in place",
         {{"config.toml", old_text}, {"config.toml.tmp", new_text}},
         old_text,
         valid_config(),
         {},
         {}},
        {"inside ReplaceFileW: config.toml moved aside, the new text not yet in its place",
         {{"config.toml.old.tmp", old_text}, {"config.toml.tmp", new_text}},
         old_text,
         valid_config(),
         {},
         {}},
        {"inside ReplaceFileW, a file that did not load and was kept before",
         {{"config.toml.old.tmp", BROKEN_TEXT},
          {"config.toml.tmp", new_text},
          {"config.defekt-20260101-000000.toml", BROKEN_TEXT}},
         BROKEN_TEXT,
         Config{},
         {{"config.defekt-20260101-000000.toml", BROKEN_TEXT}},
         {BROKEN_LINE}},
        {"replaced, the file moved aside not yet removed",
         {{"config.toml", new_text}, {"config.toml.old.tmp", old_text}},
         new_text,
         grown,
         {},
         {}},
        {"a hand-written file moved aside, config.toml the same configuration without its comment",
         {{"config.toml", rendered(grown)}, {"config.toml.old.tmp", old_text}},
         rendered(grown),
         grown,
         {{"{kept}", old_text}},
         {extern_line("{kept}")}},
        {"veyra's own render moved aside, config.toml the same but for a layout",
         {{"config.toml", rendered(with_layout(grown, 1920))},
          {"config.toml.old.tmp", rendered(with_layout(grown, -1920))}},
         rendered(with_layout(grown, 1920)),
         with_layout(grown, 1920),
         {{"{kept}", rendered(with_layout(grown, -1920))}},
         {extern_line("{kept}")}},
        {"replaced over a kept file that did not load, which is not yet removed",
         {{"config.toml", new_text},
          {"config.toml.old.tmp", BROKEN_TEXT},
          {"config.defekt-20260101-000000.toml", BROKEN_TEXT}},
         new_text,
         grown,
         {{"config.defekt-20260101-000000.toml", BROKEN_TEXT}},
         {}},
        {"a file at the displaced name that config.toml does not hold",
         {{"config.toml", new_text}, {"config.toml.old.tmp", foreign}},
         new_text,
         grown,
         {{"{kept}", foreign}},
         {extern_line("{kept}")}},
        {"a file that does not load at the displaced name, with no copy of it",
         {{"config.toml", new_text}, {"config.toml.old.tmp", BROKEN_TEXT}},
         new_text,
         grown,
         {{"{kept}", BROKEN_TEXT}},
         {"Fehlerhafte config.toml gesichert als {kept}"}},
        {"a kept copy half written",
         {{"config.toml", BROKEN_TEXT}, {"config.toml.copy.tmp", BROKEN_TEXT.substr(0, 3)}},
         BROKEN_TEXT,
         Config{},
         {},
         {BROKEN_LINE}},
        {"the first save's text half written, no config.toml before it",
         {{"config.toml.tmp", new_text.substr(0, 40)}},
         std::nullopt,
         Config{},
         {},
         {not_found_line("{path}")}},
    };
    const std::regex kept_name(R"(config\.(extern|defekt)-\d{8}-\d{6}\.toml)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        for (const auto& [name, bytes] : c.files) {
            write_bytes(folder() / name, bytes);
        }
        log.clear();
        EXPECT_EQ(load_config(config_path()).config, c.loaded);
        if (c.config_after) {
            EXPECT_EQ(read_bytes(config_file()), *c.config_after);
        } else {
            EXPECT_FALSE(fs::exists(config_file()));
        }
        std::vector<std::pair<std::string, std::string>> others;
        std::string kept_path;
        for (const auto& name : other_files()) {
            const bool laid_out =
                std::any_of(c.files.begin(), c.files.end(), [&](const auto& f) { return f.first == name; });
            const bool kept = !laid_out && std::regex_match(name, kept_name);
            others.emplace_back(kept ? "{kept}" : name, read_bytes(folder() / name));
            kept_path = kept ? utf8(folder() / name) : kept_path;
        }
        EXPECT_EQ(others, c.others_after);
        EXPECT_EQ(log_messages(), filled(c.log, {{"{path}", config_path()}, {"{kept}", kept_path}}));
    }
}

}  // namespace
}  // namespace veyra
