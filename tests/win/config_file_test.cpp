#include "config/config_file.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "common/win_error.hpp"
#include "common/win_handles.hpp"
#include "config/config_format.hpp"
#include "config/config_paths.hpp"
#include "log_capture.hpp"
#include "test_files.hpp"

namespace veyra {
namespace {

namespace fs = std::filesystem;
using tests::read_bytes;
using tests::TempDir;
using tests::utf8;
using tests::write_bytes;

const std::string VALID_TEXT =
    "# edited by hand\n[config]\nmode = \"clone\"\nunknown = 1\n\n[[monitors]]\ndeviceid = 'DISPLAY\\A\\1'\n"
    "width = 1024\nheight = 768\n";
Config valid_config() {
    return Config{{"clone", 1, 1}, {{"DISPLAY\\A\\1", 1, 1, 1024, 768}}};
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

std::string rendered(const Config& config) {
    return render_config(config).value();
}

std::string not_found_line(const std::string& path) {
    return "Keine config.toml gefunden unter " + path + ", erstelle neue Konfiguration";
}

// ---- Loading ----------------------------------------------------------------------------------

TEST_F(ConfigFileTest, LoadWithoutAFileGivesTheDefaultsAndCreatesNothing) {
    EXPECT_EQ(load_config(config_path()), Config{});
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
        EXPECT_EQ(load_config(config_path()), c.expected);
        EXPECT_EQ(log_messages(), c.log);
        EXPECT_EQ(read_bytes(config_file()), c.bytes);  // loading never touches the file
    }
}

TEST_F(ConfigFileTest, LoadReadsAFileThatAnotherProgramHoldsOpenForWritingAndDeleting) {
    write_config_file(VALID_TEXT);
    const unique_file editor(CreateFileW(config_file().c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(editor.valid());
    EXPECT_EQ(load_config(config_path()), valid_config());
    EXPECT_TRUE(log_messages().empty());
}

TEST_F(ConfigFileTest, LoadCountsAFileThatCannotBeOpenedAsMissing) {
    fs::create_directories(config_file());  // a folder where the file should be
    EXPECT_EQ(load_config(config_path()), Config{});
    EXPECT_EQ(log_messages(), std::vector<std::string>{not_found_line(config_path())});
}

// ---- Saving -----------------------------------------------------------------------------------

TEST_F(ConfigFileTest, SaveCreatesEveryMissingFolderAndWritesTheRenderedTextThatLoadsBackEqual) {
    const fs::path deep = dir / "a" / "b" / "veyra" / "config.toml";
    save_config(utf8(deep), new_config());
    EXPECT_EQ(read_bytes(deep), rendered(new_config()));
    EXPECT_EQ(load_config(utf8(deep)), new_config());
    EXPECT_TRUE(log_messages().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(deep.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ConfigFileTest, SaveReplacesAFileThatLoadsWithoutACopyAndRemovesAStaleTemporaryFile) {
    write_config_file(VALID_TEXT);
    write_bytes(folder() / "config.toml.tmp", "left by a crash");
    save_config(config_path(), new_config());
    EXPECT_EQ(read_bytes(config_file()), rendered(new_config()));
    EXPECT_TRUE(other_files().empty());
    EXPECT_TRUE(log_messages().empty());
}

TEST_F(ConfigFileTest, SaveCreatesTheFolderAgainAfterItWasDeleted) {
    save_config(config_path(), valid_config());
    fs::remove_all(folder());
    save_config(config_path(), new_config());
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
        save_config(utf8(c.config), new_config());
        EXPECT_EQ(log_messages(), std::vector<std::string>{"Konnte Konfigurationsverzeichnis " +
                                                           utf8(c.config.parent_path()) +
                                                           " nicht anlegen: " + io_error_text(c.error)});
        EXPECT_EQ(read_bytes(c.blocker), "a file");
    }
}

TEST_F(ConfigFileTest, SaveOfAConfigThatCannotBeRenderedWritesNothing) {
    write_config_file(VALID_TEXT);
    Config config = new_config();
    config.monitors[1].deviceid = "\xC3";  // cut-off UTF-8, which no file could hold
    save_config(config_path(), config);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Konnte Konfiguration nicht serialisieren: "
                                                       "monitors[1].deviceid: kein gültiges UTF-8"});
    EXPECT_EQ(read_bytes(config_file()), VALID_TEXT);
    EXPECT_TRUE(other_files().empty());
}

TEST_F(ConfigFileTest, SaveOntoAReadOnlyFileFailsLeavingItAndNoTemporaryFile) {
    write_config_file(VALID_TEXT);
    ASSERT_TRUE(SetFileAttributesW(config_file().c_str(), FILE_ATTRIBUTE_READONLY));
    Config in_memory = new_config();
    const Config before = in_memory;
    save_config(config_path(), in_memory);
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Konnte config.toml nicht schreiben: " + io_error_text(5)});
    EXPECT_EQ(read_bytes(config_file()), VALID_TEXT);
    EXPECT_TRUE(other_files().empty());
    EXPECT_EQ(in_memory, before);  // the new entries stay in memory for the next save
}

TEST_F(ConfigFileTest, SaveKeepsTheExactBytesOfAFileThatDoesNotLoadBesideIt) {
    using namespace std::string_literals;
    const std::string broken[] = {
        "[config]\nmode = \"clone\"\nsetonstart = true   # a typo\n"s,
        "\xFF\xFE[\0c\0o\0n\0f\0i\0g\0]\0\n\0"s,       // UTF-16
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
        save_config(config_path(), new_config());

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
std::vector<std::string> copy_names_from_now(int seconds, unsigned attempts) {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t start = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    std::vector<std::string> names;
    for (int second = 0; second < seconds; ++second) {
        for (unsigned attempt = 1; attempt <= attempts; ++attempt) {
            names.push_back(broken_copy_name(start + static_cast<std::uint64_t>(second) * 10000000, attempt));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ConfigFileTest, SaveGivesTheCopyACounterWhenItsNameIsTaken) {
    write_config_file("[config\n");
    const auto taken = copy_names_from_now(10, 1);
    for (const auto& name : taken) {
        write_bytes(folder() / name, "older copy");
    }
    save_config(config_path(), new_config());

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
    const std::string broken = "[config]\nmode = 'unterminated\n";
    // Its bytes cannot even be read: another program holds it without sharing.
    write_config_file(broken);
    unique_file locked(CreateFileW(config_file().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(locked.valid());
    save_config(config_path(), new_config());
    locked.reset();
    EXPECT_EQ(log_messages(), std::vector<std::string>{"Konnte fehlerhafte config.toml nicht sichern: " +
                                                       io_error_text(ERROR_SHARING_VIOLATION)});
    EXPECT_EQ(read_bytes(config_file()), broken);
    EXPECT_TRUE(other_files().empty());
}

TEST_F(ConfigFileTest, SaveThatCannotReplaceTheFileLeavesItAndNoTemporaryFile) {
    // An editor holds config.toml open without letting it be deleted or replaced.
    write_config_file(VALID_TEXT);
    {
        const unique_file editor(CreateFileW(config_file().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(editor.valid());
        save_config(config_path(), new_config());
    }
    const auto messages = log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::regex_match(messages[0], std::regex(R"(Konnte config\.toml nicht schreiben: .+ \(os error \d+\))")))
        << messages[0];
    EXPECT_EQ(read_bytes(config_file()), VALID_TEXT);
    EXPECT_TRUE(other_files().empty());
}

}  // namespace
}  // namespace veyra
