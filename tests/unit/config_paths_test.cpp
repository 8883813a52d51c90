#include "config/config_paths.hpp"

#include <gtest/gtest.h>

#include "logging/log_line.hpp"

namespace veyra {
namespace {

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

TEST(BrokenCopyName, CarriesTheUtcTimeAndACounterFromTheSecondAttemptOn) {
    const std::uint64_t at = UNIX_EPOCH_AS_FILETIME + 1741935909ULL * 10000000ULL + 9999999;  // 2025-03-14 07:05:09.9
    EXPECT_EQ(broken_copy_name(at, 1), "config.defekt-20250314-070509.toml");
    EXPECT_EQ(broken_copy_name(at, 2), "config.defekt-20250314-070509-2.toml");
    EXPECT_EQ(broken_copy_name(at, 13), "config.defekt-20250314-070509-13.toml");
}

}  // namespace
}  // namespace veyra
