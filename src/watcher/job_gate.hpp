#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace veyra {

// What a trigger that comes during a job leaves to be done once the job has ended.
enum class FollowUp {
    RestartDebounce,  // a monitor change, a resume, or the debounce timer itself
    OpenTrayMenu,     // a click on the tray icon
    EndProgram,       // a request from outside to end
    RunRequests,      // requests handed over by another start of veyra
};

// One job at a time on a thread: an apply or a capture. A Windows call of a job may handle
// messages while it waits (sent messages, and everything the modal loop of a menu opened
// meanwhile dispatches), so a trigger can arrive inside a running job; it must not start a job
// there. It is kept as a follow-up instead, each kind once, and run when the job ends.
class JobGate {
public:
    bool busy() const { return busy_; }

    // Runs the job, then, with the gate free again, the follow-ups kept while it ran, in the
    // order they were first kept. While another job runs it runs nothing and returns false.
    template <class Job>
    bool run(Job&& job) {
        if (busy_) {
            return false;
        }
        busy_ = true;
        job();
        busy_ = false;
        run_follow_ups();
        return true;
    }

    // Without a running job the action runs at once; during one it is kept to run when the job
    // ends, unless a follow-up of its kind is kept already.
    void when_free(FollowUp kind, std::function<void()> action);

private:
    void run_follow_ups();

    bool busy_ = false;
    std::vector<std::pair<FollowUp, std::function<void()>>> follow_ups_;
};

// The calling thread's gate, created on first use and destroyed with the thread.
JobGate& thread_job_gate();

}  // namespace veyra
