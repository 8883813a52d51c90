#pragma once

#include <windows.h>

#include <functional>

namespace veyra::tests {

// While it lives, the first Sleep that this program's code calls on the thread that made it runs
// the action before it sleeps: in the file layer, the pause before it tries a busy file again. It
// takes the place of Sleep in the program's import table, one at a time.
class FirstSleepHere {
public:
    explicit FirstSleepHere(std::function<void()> action);
    FirstSleepHere(const FirstSleepHere&) = delete;
    FirstSleepHere& operator=(const FirstSleepHere&) = delete;
    ~FirstSleepHere();

    // True once the action has run.
    bool stopped() const { return stopped_; }

private:
    static void WINAPI sleep_here(DWORD milliseconds);

    std::function<void()> action_;
    DWORD thread_ = GetCurrentThreadId();
    bool stopped_ = false;
};

}  // namespace veyra::tests
