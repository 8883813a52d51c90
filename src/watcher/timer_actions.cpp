#include "watcher/timer_actions.hpp"

#include <cstdlib>
#include <utility>

namespace veyra {

template <class Fn>
decltype(auto) TimerActions::access(Fn&& fn) {
    if (busy_) {
        std::abort();
    }
    busy_ = true;
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy_};
    return std::forward<Fn>(fn)(actions_);
}

void TimerActions::store(std::uintptr_t id, TimerAction action) {
    // The replaced action is destroyed after the access, so its destructor may use the table.
    TimerAction replaced = access([&](auto& actions) {
        TimerAction& slot = actions[id];
        std::swap(slot, action);
        return std::move(action);
    });
}

bool TimerActions::run(std::uintptr_t id) {
    std::optional<TimerAction> action = access([&](auto& actions) -> std::optional<TimerAction> {
        auto found = actions.find(id);
        if (found == actions.end()) {
            return std::nullopt;
        }
        TimerAction taken = std::move(found->second);
        actions.erase(found);
        return taken;
    });
    if (!action) {
        return false;
    }
    (*action)();
    access([&](auto& actions) { actions.try_emplace(id, std::move(*action)); });
    return true;
}

bool TimerActions::contains(std::uintptr_t id) {
    return access([&](auto& actions) { return actions.count(id) != 0; });
}

TimerActions& thread_timer_actions() {
    thread_local TimerActions table;
    return table;
}

}  // namespace veyra
