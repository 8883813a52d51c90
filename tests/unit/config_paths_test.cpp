/*
 * Pins the file names given to kept copies of the configuration: a word for the kind, the UTC
 * second, and a counter that appears only from attempt 2, plus the wildcard for each kind.
 */
#include "config/config_paths.hpp"

#include <gtest/gtest.h>

#include "common/utc_calendar.hpp"

namespace veyra {
namespace {

TEST(KeptCopyName, SaysWhyAndCarriesTheUtcTimeAndACounterFromTheSecondAttemptOn) {
    // One tick short of the next second: the fraction is cut, since rounding would give 070510.
    const std::uint64_t at = UNIX_EPOCH_AS_FILETIME + 1741935909ULL * 10000000ULL + 9999999;  // 2025-03-14 07:05:09.9
    EXPECT_EQ(kept_copy_name(KeptCopy::Broken, at, 1), "config.defekt-20250314-070509.toml");
    EXPECT_EQ(kept_copy_name(KeptCopy::Broken, at, 2), "config.defekt-20250314-070509-2.toml");
    EXPECT_EQ(kept_copy_name(KeptCopy::Broken, at, 13), "config.defekt-20250314-070509-13.toml");
    EXPECT_EQ(kept_copy_name(KeptCopy::External, at, 1), "config.extern-20250314-070509.toml");
    EXPECT_EQ(kept_copy_name(KeptCopy::External, at, 2), "config.extern-20250314-070509-2.toml");
    // The star covers both time and counter, so the copy ending in -13 matches too.
    EXPECT_EQ(kept_copy_pattern(KeptCopy::Broken), "config.defekt-*.toml");
    EXPECT_EQ(kept_copy_name(KeptCopy::Previous, at, 1), "config.vorher-20250314-070509.toml");
    EXPECT_EQ(kept_copy_pattern(KeptCopy::External), "config.extern-*.toml");
    EXPECT_EQ(kept_copy_pattern(KeptCopy::Previous), "config.vorher-*.toml");
}

}  // namespace
}  // namespace veyra
