#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "child_process.hpp"

namespace veyra::tests {

// A program started with the test as its debugger, which stops it where the program's own code
// first calls Sleep (a call from a system DLL does not count) and runs the action there, on the
// debugger's thread, while the program waits; then the program is let go and runs on without a
// debugger. veyra's code sleeps only to wait before it tries a busy file again and after the
// topology step of an apply: in a run that meets a busy file, the action runs while veyra waits
// for it, whatever the machine's speed.
class StopAtFirstSleep {
public:
    StopAtFirstSleep(LaunchRequest request, std::function<void()> action);
    StopAtFirstSleep(const StopAtFirstSleep&) = delete;
    StopAtFirstSleep& operator=(const StopAtFirstSleep&) = delete;
    // Ends a program that is still debugged, one that never slept.
    ~StopAtFirstSleep();

    ChildProcess& process() { return *process_; }
    // True once the action has run.
    bool stopped() const { return stopped_; }

private:
    void debug(LaunchRequest request, std::promise<void>& launched);

    std::function<void()> action_;
    std::optional<ChildProcess> process_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> debugging_{false};
    std::thread debugger_;
};

}  // namespace veyra::tests
