/*
 * Keeps an action out of the table while it runs, so that it can store or run actions itself
 * without a nested access.
 */
#include "watcher/timer_actions.hpp"

#include <utility>

namespace veyra {

void TimerActions::store(std::uintptr_t id, TimerAction action) {
    // The replaced action is destroyed after the access, so its destructor may use the table.
    TimerAction replaced = actions_.with([&](auto& actions) {
        TimerAction& slot = actions[id];
        std::swap(slot, action);
        return std::move(action);
    });
}

bool TimerActions::run(std::uintptr_t id) {
    std::optional<TimerAction> action = actions_.with([&](auto& actions) -> std::optional<TimerAction> {
        auto found = actions.find(id);
        if (found == actions.end()) {
            return std::nullopt;
        }
        TimerAction taken = std::move(found->second);
        // Until the action is put back, a nested run of this id finds nothing and returns false.
        actions.erase(found);
        return taken;
    });
    if (!action) {
        return false;
    }
    (*action)();
    // When the id is taken again, try_emplace moves nothing: the older action is destroyed on
    // return, after this access.
    actions_.with([&](auto& actions) { actions.try_emplace(id, std::move(*action)); });
    return true;
}

TimerActions& thread_timer_actions() {
    thread_local TimerActions table;
    return table;
}

}  // namespace veyra
