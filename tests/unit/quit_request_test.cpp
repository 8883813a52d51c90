#include "main/quit_request.hpp"

#include <gtest/gtest.h>

namespace veyra {
namespace {

// "--quit" succeeds when no veyra runs afterwards; the quitting process says only what went
// otherwise than asked.
TEST(QuitRequest, ExitCodeAndLineFollowTheOutcome) {
    struct Case {
        QuitOutcome outcome;
        int exit_code;
        const char* line;  // nothing logged: nullptr
    };
    const Case cases[] = {
        {QuitOutcome::NoneRunning, 0, "Keine laufende Instanz von veyra gefunden"},
        {QuitOutcome::Ended, 0, nullptr},
        {QuitOutcome::NotEnded, 1, "Laufende Instanz von veyra hat sich nicht beendet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        EXPECT_EQ(quit_exit_code(c.outcome), c.exit_code);
        const LineText* line = quit_outcome_line(c.outcome);
        if (c.line == nullptr) {
            EXPECT_EQ(line, nullptr);
        } else {
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->pattern, c.line);
        }
    }
}

}  // namespace
}  // namespace veyra
