// Loading config.toml at start-up, through the real veyra.exe: one line for a file that cannot
// be used, and its bytes kept when the run then saves the detected monitor.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "common/handles_win.hpp"
#include "config/config_format.hpp"
#include "e2e_support.hpp"
#include "stop_at_first_sleep.hpp"

namespace veyra::tests {
namespace {

TEST(ConfigLoad, AFileThatCannotBeUsedIsReportedOnceAndKeptBesideTheNewOne) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::optional<std::string> bytes;  // nothing: no config.toml
        std::string line;                  // the load's line; "not found" for the read failure
    };
    // Which text each fault of a file gives is the reader's tables' (tests/unit/config_format_test.cpp,
    // tests/win/config_file_test.cpp); here one of them as it reaches the log.
    const Case cases[] = {
        {"no file", std::nullopt, "not found"},
        {"a UTF-16 file", "\xFF\xFE[\0c\0o\0n\0f\0i\0g\0]\0\n\0"s, "not found"},
        {"a syntax error", "[config]\nmode = 'clone\n",
         "Fehler beim Parsen von config.toml (Error while parsing literal string: control characters other than TAB "
         "(U+0009) are explicitly prohibited (Zeile 2, Spalte 14)), verwende Standard-Konfiguration"},
    };
    const Size desktop = desktop_size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VeyraHome home;
        if (c.bytes) {
            write_bytes(home.config_file(), *c.bytes);
        }
        ASSERT_EQ(home.run({L"--apply-now"}), 0u);

        const auto backups = backups_in(home.data_folder());
        std::vector<std::string> expected = {
            c.line == "not found"
                ? "Keine config.toml gefunden unter " + utf8(home.config_file()) + ", erstelle neue Konfiguration"
                : c.line,
            "Wende Konfiguration an (Auslöser: Start)",
            "1 aktive Monitor(e) erkannt",
            "Neuer Monitor erkannt: " + WINE_MONITOR + " (" + std::to_string(desktop.width) + "x" +
                std::to_string(desktop.height) + ") - füge Standard-Eintrag hinzu",
        };
        if (c.bytes) {
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(read_bytes(backups[0]), *c.bytes);
            expected.push_back("Fehlerhafte config.toml gesichert als " + utf8(backups[0]));
        } else {
            EXPECT_TRUE(backups.empty());
        }
        expected.push_back("Topologie 'extend' erfolgreich gesetzt");
        expected.push_back("Auflösung für " + WINE_MONITOR + " auf " + std::to_string(desktop.width) + "x" +
                           std::to_string(desktop.height) + " gesetzt");
        EXPECT_EQ(home.log_messages(), expected);
        EXPECT_EQ(read_bytes(home.config_file()), config_with_monitor(WINE_MONITOR, desktop));
    }
}

TEST(ConfigLoad, AFileThatLoadsGetsTheNewMonitorWithoutACopy) {
    const Size desktop = desktop_size();
    const std::string size =
        "width = " + std::to_string(desktop.width) + "\nheight = " + std::to_string(desktop.height);
    struct Case {
        const char* what;
        std::string bytes;
        std::string written;
        std::string topology;
    };
    const Case cases[] = {
        {"an empty file", "", config_with_monitor(WINE_MONITOR, desktop), "Topologie 'extend' erfolgreich gesetzt"},
        {"CRLF lines after a byte-order mark, unknown keys and a comment",
         "\xEF\xBB\xBF# mine\r\n[config]\r\nmode = \"clone\"\r\nextra = 1\r\n\r\n[[monitors]]\r\n"
         "deviceid = \"DISPLAY\\\\A\\\\1\"\r\nwidth = 1920\r\nheight = 1080\r\nsetonchange = 7\r\n",
         // kept as it is, the new entry after it in veyra's own form
         "\xEF\xBB\xBF# mine\r\n[config]\r\nmode = \"clone\"\r\nextra = 1\r\n\r\n[[monitors]]\r\n"
         "deviceid = \"DISPLAY\\\\A\\\\1\"\r\nwidth = 1920\r\nheight = 1080\r\nsetonchange = 7\r\n\n[[monitors]]\n"
         "deviceid = '" +
             WINE_MONITOR + "'\nsetonstart = 1\nsetonchange = 1\n" + size + "\n",
         "Topologie 'clone' erfolgreich gesetzt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VeyraHome home;
        write_bytes(home.config_file(), c.bytes);
        ASSERT_EQ(home.run({L"--apply-now"}), 0u);
        const std::vector<std::string> expected = {
            "Wende Konfiguration an (Auslöser: Start)",
            "1 aktive Monitor(e) erkannt",
            "Neuer Monitor erkannt: " + WINE_MONITOR + " (" + std::to_string(desktop.width) + "x" +
                std::to_string(desktop.height) + ") - füge Standard-Eintrag hinzu",
            c.topology,
            "Auflösung für " + WINE_MONITOR + " auf " + std::to_string(desktop.width) + "x" +
                std::to_string(desktop.height) + " gesetzt",
        };
        EXPECT_EQ(home.log_messages(), expected);
        EXPECT_EQ(read_bytes(home.config_file()), c.written);
        EXPECT_TRUE(backups_in(home.data_folder()).empty());
    }
}

// A backup tool or virus scanner holds config.toml without sharing while veyra starts: the load
// cannot read it, and the save of the detected monitor waits for it while the tool lets go. The
// user's file is not lost: it is kept beside the new one, byte for byte.
TEST(ConfigLoad, AFileLockedAtStartIsKeptBesideTheNewOneWhenTheRunSaves) {
    const Size desktop = desktop_size();
    const std::string mine =
        "# mine\n[config]\nmode = \"clone\"\n\n[[monitors]]\ndeviceid = 'DISPLAY\\ABC1234\\1'\nwidth = 1280\n"
        "height = 1024\n";
    VeyraHome home;
    write_bytes(home.config_file(), mine);
    unique_file lock(CreateFileW(home.config_file().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(lock.get(), INVALID_HANDLE_VALUE);

    // Let go when veyra waits to try the file again, and not before.
    std::vector<std::string> at_wait;
    StopAtFirstSleep veyra(home.request({L"--apply-now"}), [&] {
        at_wait = home.log_messages();
        lock.reset();
    });
    ASSERT_EQ(veyra.process().wait_for_exit(RUN_TIMEOUT_MS), std::optional<DWORD>(0));
    EXPECT_TRUE(veyra.stopped()) << "veyra never waited for the file";

    const auto kept = backups_in(home.data_folder(), "config.extern-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_bytes(kept[0]), mine);
    EXPECT_TRUE(backups_in(home.data_folder()).empty());
    EXPECT_EQ(read_bytes(home.config_file()), config_with_monitor(WINE_MONITOR, desktop));
    const std::string size = std::to_string(desktop.width) + "x" + std::to_string(desktop.height);
    const std::vector<std::string> expected = {
        "Keine config.toml gefunden unter " + utf8(home.config_file()) + ", erstelle neue Konfiguration",
        "Wende Konfiguration an (Auslöser: Start)",
        "1 aktive Monitor(e) erkannt",
        "Neuer Monitor erkannt: " + WINE_MONITOR + " (" + size + ") - füge Standard-Eintrag hinzu",
        "Außerhalb von veyra geänderte config.toml gesichert als " + utf8(kept[0]),
        "Topologie 'extend' erfolgreich gesetzt",
        "Auflösung für " + WINE_MONITOR + " auf " + size + " gesetzt",
    };
    EXPECT_EQ(home.log_messages(), expected);
    // The load had failed on the lock; the save waited for it.
    EXPECT_EQ(at_wait, std::vector<std::string>(expected.begin(), expected.begin() + 4));
}

// The user saves config.toml in an editor that writes in place while veyra saves a large one
// after learning the Wine desktop's monitor: the edit lands after veyra read the file and wrote
// its new text, before the replace. The edit is kept beside the new file, not deleted with the
// file moved aside.
TEST(ConfigLoad, AnEditThatLandsWhileALargeFileIsSavedIsKeptBesideTheNewOne) {
    const Size desktop = desktop_size();
    Config old{GlobalConfig{"extend", 0, 1}, {}};
    for (unsigned i = 0; i < 10000; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "DISPLAY\\EDT%04X\\5&1A2B3C4D&0&UID%u", i, i);
        old.monitors.push_back({id, 0, 0, 1920, 1080});
    }
    Config grown = old;
    grown.monitors.push_back({WINE_MONITOR, 1, 1, desktop.width, desktop.height});
    const std::string edit = "# mine\n[config]\nmode = \"clone\"\n";

    VeyraHome home;
    write_bytes(home.config_file(), render_config(old).value());
    const std::wstring new_text_name = (home.data_folder() / "config.toml.tmp").wstring();
    // The editor holds the file open, as such an editor does, sharing all but its deletion: veyra's
    // replace cannot move it aside and waits to try again. The editor writes then, and closes it.
    unique_file editor(CreateFileW(home.config_file().c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(editor.valid()) << "error " << GetLastError();

    bool text_written = false;
    bool edited = false;
    StopAtFirstSleep veyra(home.request({L"--apply-now"}), [&] {
        // veyra writes its new text under this name after it read config.toml and decided on it.
        text_written = GetFileAttributesW(new_text_name.c_str()) != INVALID_FILE_ATTRIBUTES;
        DWORD written = 0;
        edited = SetFilePointer(editor.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                 WriteFile(editor.get(), edit.data(), static_cast<DWORD>(edit.size()), &written, nullptr) &&
                 SetEndOfFile(editor.get());
        editor.reset();
    });
    ASSERT_EQ(veyra.process().wait_for_exit(RUN_TIMEOUT_MS), std::optional<DWORD>(0));
    ASSERT_TRUE(veyra.stopped()) << "veyra never waited for the file";
    EXPECT_TRUE(text_written) << "veyra waited before it wrote its new text";
    ASSERT_TRUE(edited);

    EXPECT_EQ(read_bytes(home.config_file()), render_config(grown).value()) << "the edit landed too late";
    const auto kept = backups_in(home.data_folder(), "config.extern-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_bytes(kept[0]), edit);
    const auto messages = home.log_messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Außerhalb von veyra geänderte config.toml gesichert als " + utf8(kept[0])),
              messages.end());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.data_folder())) {
        ++files;
    }
    EXPECT_EQ(files, 3u);  // config.toml, the kept copy and the log: no temporary file
}

// A program that writes config.toml in parts and holds it open in between, sharing it in every
// way (deleting too), while veyra saves the detected monitor: veyra reads the first part, keeps
// it, and replaces config.toml, which moves the file aside with the program still writing to
// it. That file is kept too, not deleted, so that the program's later parts reach a copy: the
// whole edit is there, for a small file and for a large one.
TEST(ConfigLoad, AFileThatAnotherProgramStillWritesToIsKeptWholeWhenTheRunSaves) {
    Config many{GlobalConfig{"extend", 0, 1}, {}};
    for (unsigned i = 0; i < 10000; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "DISPLAY\\PRT%04X\\5&1A2B3C4D&0&UID%u", i, i);
        many.monitors.push_back({id, 0, 0, 1920, 1080});
    }
    const std::string large = render_config(many).value();
    const std::size_t half = large.size() / 2;  // inside an entry: the first part does not load
    const std::string external = "Außerhalb von veyra geänderte config.toml gesichert als ";
    struct Case {
        const char* what;
        std::string first;
        std::string rest;
        std::vector<std::pair<std::string, std::string>>
            copies;  // sorted by bytes: a line's text before the path, the bytes
    };
    const std::string small = "# mine\n[config]\nmode = \"extend\"\n";
    const std::string more = "\n# written after veyra's save\n";
    const Case cases[] = {
        // veyra loaded the first part: the save writes over it without a copy, then keeps the file it moved aside.
        {"a small file", small, more, {{external, small + more}}},
        {"a large file",
         large.substr(0, half),
         large.substr(half),
         {{"Fehlerhafte config.toml gesichert als ", large.substr(0, half)}, {external, large}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VeyraHome home;
        write_bytes(home.config_file(), "");
        unique_file writer(CreateFileW(home.config_file().c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
        ASSERT_TRUE(writer.valid()) << "error " << GetLastError();
        const auto write = [&](const std::string& part) {
            DWORD written = 0;
            return WriteFile(writer.get(), part.data(), static_cast<DWORD>(part.size()), &written, nullptr) &&
                   written == part.size();
        };
        ASSERT_TRUE(write(c.first));
        ASSERT_EQ(home.run({L"--apply-now"}), 0u);
        EXPECT_TRUE(write(c.rest)) << "the writer's later part";
        writer.reset();

        std::vector<std::pair<std::string, std::filesystem::path>> copies;  // bytes, path
        for (const auto& copy : backups_in(home.data_folder(), "config.")) {
            if (copy.filename() != "config.toml") {
                copies.emplace_back(read_bytes(copy), copy);
            }
        }
        std::sort(copies.begin(), copies.end());
        EXPECT_EQ(copies.size(), c.copies.size());
        if (copies.size() != c.copies.size()) {
            continue;
        }
        const auto messages = home.log_messages();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].first, c.copies[i].second) << "copy " << i;
            const std::string line = c.copies[i].first + utf8(copies[i].second);
            EXPECT_NE(std::find(messages.begin(), messages.end(), line), messages.end()) << line;
        }
        EXPECT_EQ(parse_config(read_bytes(home.config_file())).value().monitors.back().deviceid, WINE_MONITOR);
    }
}

}  // namespace
}  // namespace veyra::tests
