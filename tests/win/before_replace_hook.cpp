/*
 * Holds one callback for the whole process, which before_replace runs at each call until a test
 * sets another.
 */
#include "before_replace_hook.hpp"

#include <utility>

#include "config/file_primitives_win.hpp"

namespace veyra {
namespace {

std::function<void()>& hook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void before_replace() {
    // Calling an empty std::function would throw std::bad_function_call.
    if (hook()) {
        hook()();
    }
}

void tests::set_before_replace_hook(std::function<void()> new_hook) {
    hook() = std::move(new_hook);
}

}  // namespace veyra
