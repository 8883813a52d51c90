/*
 * Turns the outcome of a quit request into an exit code and a log line; finding none running is
 * logged, yet still exits with 0.
 */
#include "main/quit_request.hpp"

namespace veyra {

int quit_exit_code(QuitOutcome outcome) {
    return outcome == QuitOutcome::NotEnded ? 1 : 0;
}

const LineText* quit_outcome_line(QuitOutcome outcome) {
    switch (outcome) {
        case QuitOutcome::NoneRunning:
            return &log_text::NO_INSTANCE;
        case QuitOutcome::NotEnded:
            return &log_text::INSTANCE_NOT_ENDED;
        case QuitOutcome::Ended:
            break;
    }
    return nullptr;
}

}  // namespace veyra
