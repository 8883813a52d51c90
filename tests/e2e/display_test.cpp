// What the real veyra.exe finds of the test run's virtual desktop, which Wine shows as one
// monitor.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.hpp"

namespace veyra::tests {
namespace {

TEST(Display, AOneShotRunDetectsTheDesktopsOneMonitorWithoutFailures) {
    VeyraHome home;
    ASSERT_EQ(home.run({L"--apply-now"}), 0u);
    const auto messages = home.log_messages();
    const auto applied = std::find(messages.begin(), messages.end(), "Wende Konfiguration an (Auslöser: Start)");
    ASSERT_NE(applied, messages.end());
    ASSERT_NE(applied + 1, messages.end());
    EXPECT_EQ(*(applied + 1), "1 aktive Monitor(e) erkannt");
    for (const auto& message : messages) {
        EXPECT_EQ(message.find("fehlgeschlagen"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace veyra::tests
