/*
 * Covers a gate that lets one job run at a time and holds follow-ups until that job has ended.
 * Both tests record into a list of strings, so the comparisons check the order as well as what
 * ran.
 */
#include "watcher/job_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veyra {
namespace {

TEST(JobGate, RunsOneJobAtATime) {
    JobGate gate;
    std::vector<std::string> ran;
    EXPECT_TRUE(gate.run([&] {
        ran.push_back(gate.busy() ? "outer, busy" : "outer, free");
        // Refused, not queued: the final list has no inner entry.
        EXPECT_FALSE(gate.run([&] { ran.push_back("inner"); }));  // a job dispatched inside the running one
    }));
    EXPECT_FALSE(gate.busy());
    EXPECT_TRUE(gate.run([&] { ran.push_back("next"); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"outer, busy", "next"}));
}

TEST(JobGate, KeepsEachKindOfFollowUpOnceAndRunsThemWhenTheJobHasEnded) {
    JobGate gate;
    std::vector<std::string> ran;
    const auto follow_up = [&](const char* name) {
        // The gate is asked when the follow-up runs, not when it is handed over, so the text shows
        // whether the job had ended by then.
        return [&ran, &gate, name] { ran.push_back(std::string(name) + (gate.busy() ? ", busy" : ", free")); };
    };
    gate.when_free(FollowUp::RestartDebounce, follow_up("without a job"));
    EXPECT_EQ(ran, (std::vector<std::string>{"without a job, free"}));

    ran.clear();
    // The first follow-up of each kind is kept; the second menu and second debounce are dropped.
    gate.run([&] {
        gate.when_free(FollowUp::OpenTrayMenu, follow_up("menu"));
        gate.when_free(FollowUp::RestartDebounce, follow_up("debounce"));
        gate.when_free(FollowUp::OpenTrayMenu, follow_up("second menu"));
        gate.when_free(FollowUp::RestartDebounce, follow_up("second debounce"));
        EXPECT_TRUE(ran.empty());
        ran.push_back("job");
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"job", "menu, free", "debounce, free"}));

    // Another job shows that the kept follow-ups were used up and do not run again.
    ran.clear();
    gate.run([&] { ran.push_back("a job with nothing kept"); });
    EXPECT_EQ(ran, (std::vector<std::string>{"a job with nothing kept"}));
}

}  // namespace
}  // namespace veyra
