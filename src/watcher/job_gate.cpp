#include "watcher/job_gate.hpp"

#include <algorithm>

namespace veyra {

void JobGate::run_follow_ups() {
    // Taken out first: a follow-up may start a job of its own, which keeps its own follow-ups.
    std::vector<std::pair<FollowUp, std::function<void()>>> due;
    due.swap(follow_ups_);
    for (const auto& [kind, action] : due) {
        action();
    }
}

void JobGate::when_free(FollowUp kind, std::function<void()> action) {
    if (!busy_) {
        action();
        return;
    }
    const bool kept = std::any_of(follow_ups_.begin(), follow_ups_.end(),
                                  [&](const auto& follow_up) { return follow_up.first == kind; });
    if (!kept) {
        follow_ups_.emplace_back(kind, std::move(action));
    }
}

JobGate& thread_job_gate() {
    thread_local JobGate gate;
    return gate;
}

}  // namespace veyra
