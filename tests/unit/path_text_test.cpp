/*
 * Pins the handling of Windows paths as plain text: joining a folder and a name, cutting a path
 * back to its folder, and choosing the data folder. The paths are literals and need not exist.
 */
#include "common/path_text.hpp"

#include <gtest/gtest.h>

#include "logging/data_folder_path.hpp"

namespace veyra {
namespace {

TEST(JoinPath, PutsOneBackslashBetweenUnlessBaseIsEmptyOrEndsInSeparator) {
    EXPECT_EQ(join_path(R"(C:\Users\a\AppData\Roaming)", "veyra"), R"(C:\Users\a\AppData\Roaming\veyra)");
    EXPECT_EQ(join_path(R"(C:\Roaming\)", "veyra"), R"(C:\Roaming\veyra)");
    EXPECT_EQ(join_path("C:/Roaming/", "veyra"), "C:/Roaming/veyra");
    EXPECT_EQ(join_path("", "veyra"), "veyra");
    EXPECT_EQ(join_path(".", "veyra"), R"(.\veyra)");
    EXPECT_EQ(join_path(R"(.\veyra)", "veyra.log"), R"(.\veyra\veyra.log)");
}

// Only the last separator is cut off, so a doubled one leaves its first behind. A root keeps its
// separator, because "C:" without it would mean the current folder of that drive. There is no
// folder where no separator stands, or where nothing follows a root.
TEST(ContainingFolder, IsThePartBeforeTheLastSeparatorAndKeepsRoots) {
    struct Case {
        const char* path;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"C:\\Users\\a\\AppData\\Roaming\\veyra\\config.toml", "C:\\Users\\a\\AppData\\Roaming\\veyra"},
        {".\\veyra\\config.toml", ".\\veyra"},
        {"Z:/tmp/veyra/config.toml", "Z:/tmp/veyra"},
        {"C:\\config.toml", "C:\\"},
        {"\\config.toml", "\\"},
        {"veyra\\\\config.toml", "veyra\\"},
        {"config.toml", std::nullopt},
        {"C:config.toml", std::nullopt},
        {"C:\\", std::nullopt},
        {"\\", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containing_folder(c.path), c.folder) << c.path;
    }
}

TEST(DataFolderFor, FallsBackToTheCurrentDirectoryWithoutUsableAppdata) {
    EXPECT_EQ(data_folder_for(std::string(R"(D:\profile\Roaming)")), R"(D:\profile\Roaming\veyra)");
    EXPECT_EQ(data_folder_for(std::nullopt), R"(.\veyra)");
    // Empty is not missing: the result has no ".\" in front.
    EXPECT_EQ(data_folder_for(std::string()), "veyra");
}

}  // namespace
}  // namespace veyra
