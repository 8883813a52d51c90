#pragma once

#include <atomic>
#include <thread>

namespace veyra {

// A lock for a hand-over of a few instructions between threads, such as a queue's push and pop.
// std::mutex would bring the runtime's error classes and the thread library's mutex into
// veyra.exe for a lock that this program never holds for long.
class SpinLock {
public:
    void lock() noexcept {
        while (flag_.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_;  // clear when constructed
};

}  // namespace veyra
