#include "main/menu_poll.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace veyra {
namespace {

TEST(MenuEventQueue, GivesEventsFirstInFirstOutAndNothingAtOnceWhenEmpty) {
    MenuEventQueue queue;
    EXPECT_FALSE(queue.try_pop());
    // Filled from several threads at once, every event arrives, each thread's in its own order.
    constexpr int PER_THREAD = 1000;
    std::vector<std::thread> writers;
    for (const char* name : {"a", "b"}) {
        writers.emplace_back([&queue, name] {
            for (int i = 0; i < PER_THREAD; ++i) {
                queue.push(MenuEvent{std::string(name) + std::to_string(i)});
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    int next_a = 0;
    int next_b = 0;
    while (std::optional<MenuEvent> event = queue.try_pop()) {
        int& next = event->item_id[0] == 'a' ? next_a : next_b;
        EXPECT_EQ(event->item_id.substr(1), std::to_string(next));
        ++next;
    }
    EXPECT_EQ(next_a, PER_THREAD);
    EXPECT_EQ(next_b, PER_THREAD);
}

TEST(PollMenuEvents, HandlesEveryQueuedEventInOneRunInOrder) {
    const TrayMenuIds ids{"item.1", "item.4", "item.5", "item.6", "item.7", "item.2"};
    struct Case {
        const char* name;
        std::vector<std::string> queued;
        std::vector<std::string> handled;
    };
    const Case cases[] = {
        {"nothing queued", {}, {}},
        {"an unknown id leaves no trace", {"item.3"}, {}},
        // Ids are equal only byte for byte: no prefix, no trailing byte, no case folding.
        {"near misses of the ids", {"item.", "item.1 ", "ITEM.1", std::string("item.1\0", 7), "item.70"}, {}},
        {"apply", {"item.1"}, {"apply"}},
        {"quit", {"item.2"}, {"quit"}},
        {"save current", {"item.4"}, {"save current"}},
        {"edit config", {"item.5"}, {"edit config"}},
        {"show log", {"item.6"}, {"show log"}},
        {"autostart", {"item.7"}, {"autostart"}},
        {"each command in the order chosen",
         {"item.7", "item.4", "item.1", "item.6", "item.4", "item.5", "item.2", "item.7"},
         {"autostart", "save current", "apply", "show log", "save current", "edit config", "quit", "autostart"}},
        {"apply chosen after quit within one poll still runs", {"item.2", "item.1"}, {"quit", "apply"}},
        {"two applies give two cycles", {"item.1", "item.3", "item.1"}, {"apply", "apply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuEventQueue queue;
        for (const std::string& id : c.queued) {
            queue.push(MenuEvent{id});
        }
        std::vector<std::string> handled;
        const auto record = [&](const char* command) { return [&handled, command] { handled.push_back(command); }; };
        JobGate gate;
        poll_menu_events(queue, ids,
                         MenuCommands{record("apply"), record("save current"), record("edit config"),
                                      record("show log"), record("autostart"), record("quit")},
                         gate);
        EXPECT_EQ(handled, c.handled);
        EXPECT_FALSE(queue.try_pop());  // drained in this one run
    }
}

TEST(PollMenuEvents, AnEventQueuedByAHandlerIsHandledInTheSameRun) {
    MenuEventQueue queue;
    queue.push(MenuEvent{"apply"});
    std::vector<std::string> handled;
    const auto other = [&] { handled.push_back("other"); };
    JobGate gate;
    poll_menu_events(queue, TrayMenuIds{"apply", "save", "edit", "log", "autostart", "quit"},
                     MenuCommands{[&] {
                                      handled.push_back("apply");
                                      if (handled.size() == 1) {
                                          queue.push(MenuEvent{"quit"});  // chosen while the apply ran
                                      }
                                  },
                                  other, other, other, other, [&] { handled.push_back("quit"); }},
                     gate);
    EXPECT_EQ(handled, (std::vector<std::string>{"apply", "quit"}));
}

// A row of "Anordnung" runs its command with the name the row showed, as a job; the row's id is
// never the empty one that a menu without the submenu leaves.
TEST(PollMenuEvents, ALayoutRowRunsItsCommandWithTheRowsValueAsAJob) {
    MenuEventQueue queue;
    for (const MenuEvent& event :
         {MenuEvent{"layout", "TV"}, MenuEvent{"other", "x"}, MenuEvent{"layout", "Anordnung 3"}}) {
        queue.push(event);
    }
    JobGate gate;
    std::vector<std::string> chosen;
    const auto none = [] {};
    MenuCommands commands{none, none, none, none, none, none, [&](const std::string& layout) {
                              chosen.push_back(layout + (gate.busy() ? " as a job" : ""));
                          }};
    poll_menu_events(queue, TrayMenuIds{"a", "s", "e", "l", "o", "q", "layout"}, commands, gate);
    EXPECT_EQ(chosen, (std::vector<std::string>{"TV as a job", "Anordnung 3 as a job"}));

    queue.push(MenuEvent{"", "TV"});
    poll_menu_events(queue, TrayMenuIds{"a", "s", "e", "l", "o", "q"}, commands, gate);
    EXPECT_EQ(chosen.size(), 2u);
}

// A poll dispatched inside a running job (a debounced apply) takes nothing; the next poll
// handles every event then, the apply and the capture each as a job of its own.
TEST(PollMenuEvents, WhileAJobRunsTheEventsWaitForTheNextPoll) {
    const TrayMenuIds ids{"apply", "save", "edit", "log", "autostart", "quit"};
    MenuEventQueue queue;
    for (const char* id : {"apply", "save", "edit", "log", "autostart", "quit"}) {
        queue.push(MenuEvent{id});
    }
    JobGate gate;
    std::vector<std::string> handled;
    const auto command = [&](const char* name) {
        return [&, name] { handled.push_back(std::string(name) + (gate.busy() ? " as a job" : "")); };
    };
    const MenuCommands commands{command("apply"), command("save"),      command("edit"),
                                command("log"),   command("autostart"), command("quit")};
    gate.run([&] { poll_menu_events(queue, ids, commands, gate); });
    EXPECT_TRUE(handled.empty());
    poll_menu_events(queue, ids, commands, gate);
    // The rows that use the configuration run as jobs; the others need none.
    EXPECT_EQ(handled, (std::vector<std::string>{"apply as a job", "save as a job", "edit as a job", "log", "autostart",
                                                 "quit"}));
}

}  // namespace
}  // namespace veyra
