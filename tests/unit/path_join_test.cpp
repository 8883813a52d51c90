/*
 * Pins how a folder and a name are joined to a path, and which data folder follows from a given
 * base folder.
 */
#include "logging/path_join.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

TEST(JoinPath, PutsOneBackslashBetweenUnlessBaseIsEmptyOrEndsInSeparator) {
    EXPECT_EQ(join_path(R"(C:\Users\a\AppData\Roaming)", "veyra"), R"(C:\Users\a\AppData\Roaming\veyra)");
    // The separator already there is kept, be it a backslash or, as below, a slash.
    EXPECT_EQ(join_path(R"(C:\Roaming\)", "veyra"), R"(C:\Roaming\veyra)");
    EXPECT_EQ(join_path("C:/Roaming/", "veyra"), "C:/Roaming/veyra");
    EXPECT_EQ(join_path("", "veyra"), "veyra");
    EXPECT_EQ(join_path(".", "veyra"), R"(.\veyra)");
    EXPECT_EQ(join_path(R"(.\veyra)", "veyra.log"), R"(.\veyra\veyra.log)");
}

TEST(DataFolderFor, FallsBackToTheCurrentDirectoryWithoutUsableAppdata) {
    EXPECT_EQ(data_folder_for(std::string(R"(D:\profile\Roaming)")), R"(D:\profile\Roaming\veyra)");
    EXPECT_EQ(data_folder_for(std::nullopt), R"(.\veyra)");
    // An empty value differs from a missing one: the bare name comes out, as join_path gives for
    // an empty base.
    EXPECT_EQ(data_folder_for(std::string()), "veyra");
}

}  // namespace
}  // namespace veyra
