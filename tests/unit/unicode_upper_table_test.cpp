// The committed upper-case table must be what the generator makes of this machine's Unicode
// Character Database, so a hand edit or a stale table cannot go unnoticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_files.hpp"

namespace veyra {
namespace {

TEST(UnicodeUpperTable, IsWhatTheGeneratorMakesOfTheUnicodeData) {
    const std::filesystem::path source = VEYRA_SOURCE_DIR;
    const std::filesystem::path unicode = "/usr/share/unicode";
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    if (!std::filesystem::exists(unicode / "UnicodeData.txt") ||
        !std::filesystem::exists(unicode / "SpecialCasing.txt")) {
        GTEST_SKIP() << "Debian's unicode-data package is not installed";
    }
    tests::TempDir dir;
    const auto generated = dir / "unicode_upper_table.inc";
    const std::string command = "python3 '" + (source / "scripts/gen-upper-table.py").string() + "' --unicode-dir '" +
                                unicode.string() + "' --output '" + generated.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(tests::read_bytes(generated) == tests::read_bytes(source / "src/display/unicode_upper_table.inc"))
        << "src/display/unicode_upper_table.inc is stale: run scripts/gen-upper-table.py";
}

}  // namespace
}  // namespace veyra
