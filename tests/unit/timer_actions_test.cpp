#include "watcher/timer_actions.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace veyra {
namespace {

TEST(TimerActions, RunsTheStoredActionAndKeepsItForLaterRuns) {
    TimerActions table;
    int runs = 0;
    table.store(1, [&] { ++runs; });
    EXPECT_TRUE(table.run(1));
    EXPECT_TRUE(table.run(1));
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(table.run(2));  // an id without an action does nothing
}

TEST(TimerActions, StoringReplacesAndDestroysTheOldAction) {
    TimerActions table;
    auto old_capture = std::make_shared<int>(0);
    std::weak_ptr<int> watch = old_capture;
    table.store(3, [capture = std::move(old_capture)] {});
    std::vector<int> ran;
    table.store(3, [&] { ran.push_back(3); });
    EXPECT_TRUE(watch.expired());
    table.run(3);
    EXPECT_EQ(ran, std::vector<int>{3});
}

TEST(TimerActions, AnActionMayStoreActionsAndANewerOneUnderItsOwnIdWins) {
    TimerActions table;
    std::vector<const char*> log;
    auto first_capture = std::make_shared<int>(0);
    std::weak_ptr<int> first_alive = first_capture;
    table.store(3, [&, capture = std::move(first_capture)] {
        log.push_back("first");
        table.store(2, [&] { log.push_back("other id"); });
        table.store(3, [&] { log.push_back("replacement"); });
    });
    table.run(3);
    EXPECT_TRUE(first_alive.expired());  // the action that ran was destroyed, not put back
    table.run(3);
    table.run(2);
    EXPECT_EQ(log, (std::vector<const char*>{"first", "replacement", "other id"}));
}

TEST(TimerActions, AnActionIsNotRunReentrantly) {
    TimerActions table;
    int depth = 0;
    int deepest = 0;
    table.store(1, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        EXPECT_FALSE(table.run(1));  // its own id has no action while it runs
        --depth;
    });
    EXPECT_TRUE(table.run(1));
    EXPECT_TRUE(table.run(1));  // and it was put back after its run
    EXPECT_EQ(deepest, 1);
}

}  // namespace
}  // namespace veyra
