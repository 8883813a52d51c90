/*
 * Checks how log lines reach the disk: their form, the making of a missing folder, and what
 * happens when the file is shared, deleted or locked. The log path is state that lasts between
 * calls, so each test first points it at a temporary folder of its own with set_log_path, then
 * writes and reads the bytes back. A line that cannot be written is lost without harm to the next
 * one.
 */
#include "logging/log_file.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "common/handles_win.hpp"
#include "test_files.hpp"

namespace veyra {
namespace {

using tests::read_bytes;
using tests::TempDir;
using tests::utf8;
using tests::write_bytes;

TEST(WriteLog, AppendsTimestampedUtf8LinesEndedByALineFeed) {
    TempDir dir;
    const auto log = dir / "veyra.log";
    write_bytes(log, "earlier line\n");
    set_log_path(utf8(log));
    write_log(log_text::STARTED);
    write_log(log_text::APPLYING, {"Änderung"});

    const std::string bytes = read_bytes(log);
    // The \x escapes stand in raw strings, so the regex reads them and matches the UTF-8 bytes of
    // the umlauts. regex_match covers the whole file: the earlier line must survive, and a
    // carriage return before the line feed would fail.
    const std::regex expected(
        "earlier line\n"
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] veyra gestartet)"
        "\n"
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Wende Konfiguration an \(Ausl\xC3\xB6ser: \xC3\x84nderung\))"
        "\n");
    EXPECT_TRUE(std::regex_match(bytes, expected)) << bytes;
}

TEST(WriteLog, MakesAMissingDataFolderBeforeItAppends) {
    TempDir dir;
    const auto folder = dir / "veyra";
    set_log_path(utf8(folder / "veyra.log"));
    write_log_text("first");
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_NE(read_bytes(folder / "veyra.log").find("] first\n"), std::string::npos);
}

TEST(WriteLog, DropsTheLineWhenTheFolderCannotBeMadeAndTriesAgainWithTheNext) {
    TempDir dir;
    const auto folder = dir / "veyra";
    // A plain file with the folder's name makes creating the folder fail.
    write_bytes(folder, "a file in the folder's place");
    set_log_path(utf8(folder / "veyra.log"));
    write_log_text("lost");
    EXPECT_EQ(read_bytes(folder), "a file in the folder's place");

    std::filesystem::remove(folder);
    write_log_text("kept");
    // The lost line must not turn up late, so nothing is queued for a retry.
    EXPECT_EQ(read_bytes(folder / "veyra.log").find("lost"), std::string::npos);
    EXPECT_NE(read_bytes(folder / "veyra.log").find("] kept\n"), std::string::npos);
}

TEST(WriteLog, SharesTheFileWithOtherReadersWritersAndDeleters) {
    TempDir dir;
    const auto log = dir / "veyra.log";
    set_log_path(utf8(log));
    write_log_text("first");
    {
        // Another process's handle with every access write_log's own sharing must admit.
        const unique_file other(CreateFileW(log.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(other.valid());
        // Opening succeeds only if both sides agree: the log's share mode must admit the read,
        // write and delete access that the other handle already holds.
        write_log_text("second");
    }
    EXPECT_NE(read_bytes(log).find("] second\n"), std::string::npos);

    // No handle stays open between lines: an exclusive open succeeds.
    const unique_file exclusive(CreateFileW(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(exclusive.valid());
}

TEST(WriteLog, StartsANewFileAfterTheLogWasDeleted) {
    TempDir dir;
    const auto log = dir / "veyra.log";
    set_log_path(utf8(log));
    write_log_text("before");
    ASSERT_TRUE(std::filesystem::remove(log));
    write_log_text("after");
    const std::string bytes = read_bytes(log);
    EXPECT_EQ(bytes.find("before"), std::string::npos);
    EXPECT_NE(bytes.find("] after\n"), std::string::npos);
}

TEST(WriteLog, DropsTheLineWhenTheFileCannotBeOpened) {
    TempDir dir;
    const auto log = dir / "veyra.log";
    set_log_path(utf8(log));
    {
        // Without sharing, this handle keeps write_log from opening the file until the block ends.
        const unique_file locked(CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(locked.valid());
        write_log_text("lost");
    }
    write_log_text("kept");  // a failed call has no effect on the next
    const std::string bytes = read_bytes(log);
    EXPECT_EQ(bytes.find("lost"), std::string::npos);
    EXPECT_NE(bytes.find("] kept\n"), std::string::npos);
}

}  // namespace
}  // namespace veyra
