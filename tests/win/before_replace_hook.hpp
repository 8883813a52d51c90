#pragma once

#include <functional>

namespace veyra::tests {

// What replace_file runs between the write of the new text and the replace, in the test program
// (which links this definition of before_replace); nothing when empty.
void set_before_replace_hook(std::function<void()> hook);

}  // namespace veyra::tests
