#include "main/quit_request.hpp"

namespace veyra {

int quit_exit_code(QuitOutcome outcome) {
    return outcome == QuitOutcome::not_ended ? 1 : 0;
}

const LineText* quit_outcome_line(QuitOutcome outcome) {
    switch (outcome) {
        case QuitOutcome::none_running:
            return &log_text::NO_INSTANCE;
        case QuitOutcome::not_ended:
            return &log_text::INSTANCE_NOT_ENDED;
        case QuitOutcome::ended:
            break;
    }
    return nullptr;
}

}  // namespace veyra
