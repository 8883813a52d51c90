// The user guides' tables of log lines (the English one and the German one) must each name every
// line and every error text the program can write, and nothing else, so that they cannot drift
// apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "logging/log_messages.hpp"
#include "test_files.hpp"

namespace veyra {
namespace {

// The first cells (`code`) of the table rows in the guide's log reference: the table of whole
// lines, then the table of the texts inside them.
struct LogReference {
    std::set<std::string> lines;
    std::set<std::string> details;
};

LogReference read_log_reference(const std::filesystem::path& guide, const std::string& heading) {
    LogReference reference;
    std::istringstream in(tests::read_bytes(guide));
    bool in_section = false;
    int table = 0;
    bool in_table = false;
    for (std::string row; std::getline(in, row);) {
        if (row.rfind("## ", 0) == 0) {
            in_section = row == heading;
            continue;
        }
        if (!in_section) {
            continue;
        }
        const bool was_in_table = in_table;
        in_table = row.rfind("|", 0) == 0;
        if (in_table && !was_in_table) {
            ++table;  // its header row
        }
        if (row.rfind("| `", 0) != 0) {
            continue;
        }
        const std::size_t end = row.find("` |", 3);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a row whose first cell is not one code span: " << row;
            continue;
        }
        (table == 1 ? reference.lines : reference.details).insert(row.substr(3, end - 3));
    }
    return reference;
}

TEST(LogReference, EachUserGuideNamesEveryLogLineAndErrorTextAndNoOther) {
    std::set<std::string> lines;
    for (const LineText& line : ALL_LOG_LINES) {
        lines.emplace(line.pattern);
    }
    std::set<std::string> details;
    for (const DetailText& detail : ALL_LOG_DETAILS) {
        details.emplace(detail.pattern);
    }
    struct Guide {
        const char* file;
        const char* heading;
    };
    for (const Guide guide : {Guide{"docs/user-guide.md", "## veyra.log reference"},
                              Guide{"docs/anleitung.md", "## Die Zeilen von veyra.log"}}) {
        SCOPED_TRACE(guide.file);
        const LogReference documented =
            read_log_reference(std::filesystem::path(VEYRA_SOURCE_DIR) / guide.file, guide.heading);
        EXPECT_EQ(documented.lines, lines);
        EXPECT_EQ(documented.details, details);
    }
}

}  // namespace
}  // namespace veyra
