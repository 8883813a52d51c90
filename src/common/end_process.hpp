#pragma once

namespace veyra {

// Ends the process at once: no dialog, no log line, no clean-up. Only for internal consistency
// errors, which the design never triggers.
[[noreturn]] void end_process_at_once() noexcept;

}  // namespace veyra
