/*
 * Passes menu choices from producer to consumer through one process-wide list under a lock: push
 * appends at the back, try_pop moves the front out and closes the gap.
 */
#include "tray/menu_events.hpp"

#include <mutex>
#include <utility>

namespace veyra {

void MenuEventQueue::push(MenuEvent event) {
    const std::lock_guard hold(lock_);
    events_.push_back(std::move(event));
}

std::optional<MenuEvent> MenuEventQueue::try_pop() {
    const std::lock_guard hold(lock_);
    if (events_.empty()) {
        return std::nullopt;
    }
    MenuEvent event = std::move(events_.front());
    events_.erase(events_.begin());
    return event;
}

MenuEventQueue& menu_event_queue() {
    static MenuEventQueue queue;
    return queue;
}

}  // namespace veyra
