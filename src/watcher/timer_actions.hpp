#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <map>

#include "common/exclusive_cell.hpp"

namespace veyra {

using TimerAction = std::function<void()>;

// Timer id -> the action its window timer runs. One table per thread; an access while
// another access of the same thread holds the table ends the process.
class TimerActions {
public:
    // Stores the action under the id, destroying any action stored there before.
    void store(std::uintptr_t id, TimerAction action);

    // Runs the action stored under the id, with the table free meanwhile, then puts it back
    // unless a newer action was stored under the id while it ran. False when there is none.
    bool run(std::uintptr_t id);

private:
    ExclusiveCell<std::map<std::uintptr_t, TimerAction>> actions_{{}};
};

// The calling thread's table, created on first use and destroyed with the thread.
TimerActions& thread_timer_actions();

}  // namespace veyra
