#include "main/run_win.hpp"

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apply/capture_win.hpp"
#include "common/path_text.hpp"
#include "common/text_convert.hpp"
#include "common/error_text_win.hpp"
#include "common/handles_win.hpp"
#include "config/config_file.hpp"
#include "apply/apply_win.hpp"
#include "logging/data_folder.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"
#include "main/app_state_win.hpp"
#include "main/autostart.hpp"
#include "main/command_line.hpp"
#include "main/quit_request.hpp"
#include "main/tray_commands_win.hpp"
#include "tray/tray_win.hpp"
#include "watcher/instance_request.hpp"
#include "watcher/job_gate.hpp"
#include "watcher/running_instance_win.hpp"
#include "watcher/timer_ids.hpp"
#include "watcher/watcher_window_win.hpp"

namespace veyra {
namespace {

// False when another instance holds the mutex. Without a mutex for any other reason (any
// process can take the name with an object of another type) the program says so and runs
// unguarded.
bool take_single_instance_guard() {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, SINGLE_INSTANCE_MUTEX_NAME);
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        // Let go at once: a hand-over waits for the lock to go, which this handle would hold up.
        const unique_handle other(mutex);
        return false;
    }
    if (mutex == nullptr) {
        write_log(log_text::UNGUARDED,
                  {failed_call_text(error, fill(log_text::CALL_FAILED_WITHOUT_CODE, {"CreateMutexW"}))});
    }
    // Held, never closed: the system releases it when the process ends.
    return true;
}

std::vector<std::u16string> command_line_arguments() {
    int count = 0;
    const unique_local arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::u16string> result;
    if (!arguments) {
        return result;
    }
    const auto* argv = static_cast<wchar_t**>(arguments.get());
    for (int i = 0; i < count; ++i) {
        result.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    }
    return result;
}

void run_message_loop() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void run_tray_mode(StoredConfig config, std::string config_path, DisplayApi& display) {
    write_log(log_text::STARTED);
    apply_config(config, config_path, ApplyTrigger::Start, display);

    auto state = std::make_shared<AppState>(std::move(config), std::move(config_path), display);

    // Its timer is not let through while another job runs (see the watcher window).
    TimerAction debounce = [state] {
        thread_job_gate().run([&] {
            state->current_config.with([&](StoredConfig& current) {
                apply_config(current, state->config_path, ApplyTrigger::Change, state->display, state->layout_choice);
            });
        });
    };
    Result<HWND> window = create_watcher_window(std::move(debounce), make_request_action(state));
    if (!window) {
        write_log(log_text::WATCHER_NOT_CREATED, {window.error()});
        return;
    }
    // Not owned here: the loop below ends only through the window's own destruction.
    state->watcher_window = window.value();

    schedule_timer_action(state->watcher_window, TRAY_START_TIMER_ID, TRAY_START_DELAY_MS, [state] {
        std::optional<TrayMenuIds> ids = start_tray(
            state->watcher_window, TrayQuestions{&autostart_points_here, [state] { return layout_rows(*state); }});
        if (ids) {
            schedule_timer_action(state->watcher_window, MENU_POLL_TIMER_ID, MENU_POLL_INTERVAL_MS,
                                  make_menu_poll(state, std::move(*ids)));
        }
    });
    run_message_loop();

    remove_tray();
    write_log(log_text::ENDED);
}

// The jobs that work beside a running veyra: no lock, no config.toml. Returns the exit code.
int run_outside_job(RunMode mode) {
    switch (mode) {
        case RunMode::AutostartConflict:
            write_log(log_text::AUTOSTART_CONFLICT);
            return 1;
        case RunMode::LayoutUnnamed:
            write_log(log_text::LAYOUT_NAME_MISSING);
            return 1;
        case RunMode::AutostartOn:
            return enable_autostart() ? 0 : 1;
        case RunMode::AutostartOff:
            return disable_autostart() ? 0 : 1;
        case RunMode::Quit: {
            const QuitOutcome outcome = request_quit();
            if (const LineText* line = quit_outcome_line(outcome)) {
                write_log(*line);
            }
            return quit_exit_code(outcome);
        }
        case RunMode::Tray:
        case RunMode::ApplyNow:
        case RunMode::SaveCurrent:
        case RunMode::Layout:
            break;
    }
    return 0;
}

// A layout's name as config.toml holds names; nothing for units that are no text.
std::optional<std::string> layout_name(const std::u16string& units) {
    return wide_to_text_strict(units);
}

// With a veyra in the tray, the request is its to carry out: handed over, or the reason why not.
// Returns the exit code.
int hand_over(const CommandLine& command) {
    std::optional<HandOver> handed;  // nothing for a start that hands nothing over
    if (command.mode == RunMode::Layout) {
        // No layout has a name that does not fit into a request.
        const std::optional<std::string> name = layout_name(command.layout_name);
        if (!name || command.layout_name.size() > MAX_REQUEST_NAME_UNITS) {
            write_log(log_text::NO_LAYOUT_NAMED,
                      {name.value_or(wide_to_text(command.layout_name.data(), command.layout_name.size()))});
            return 1;
        }
        handed = send_instance_request(RequestKind::Layout, command.layout_name);
    } else if (command.mode == RunMode::SaveCurrent) {
        handed = send_instance_request(RequestKind::SaveCurrent, {});
    }
    if (handed == HandOver::Taken) {
        return 0;
    }
    write_log(log_text::ALREADY_RUNNING);
    // A veyra that takes no requests is no failure of this start; a request its window refused is.
    return handed == HandOver::NotTaken ? 1 : 0;
}

// "--layout NAME" with no veyra in the tray: applied once, as "--apply-now" applies, with that
// layout in force. Returns the exit code.
int apply_layout_once(StoredConfig& config, const std::string& config_path, DisplayApi& display,
                      const std::u16string& units) {
    const std::optional<std::string> name = layout_name(units);
    if (!name) {
        write_log(log_text::NO_LAYOUT_NAMED, {wide_to_text(units.data(), units.size())});
        return 1;
    }
    std::optional<LayoutChoice> choice = choose_layout(display, config.config, *name, LayoutLookup::ByName);
    if (!choice) {
        return 1;
    }
    apply_config(config, config_path, ApplyTrigger::Start, display, choice);
    return 0;
}

}  // namespace

int run_veyra(DisplayApi& display) {
    set_log_path(join_path(data_folder(), "veyra.log"));
    const CommandLine command = parse_command_line(command_line_arguments());
    const RunMode mode = command.mode;
    if (!runs_as_instance(mode)) {
        return run_outside_job(mode);
    }
    if (!take_single_instance_guard()) {
        return hand_over(command);
    }
    std::string config_path = join_path(data_folder(), "config.toml");
    StoredConfig config = load_config(config_path);

    switch (mode) {
        case RunMode::SaveCurrent:
            save_current_layout(config, config_path, display);
            break;
        case RunMode::Layout:
            return apply_layout_once(config, config_path, display, command.layout_name);
        case RunMode::ApplyNow:
            apply_config(config, config_path, ApplyTrigger::Start, display);
            break;
        case RunMode::Tray:
            run_tray_mode(std::move(config), std::move(config_path), display);
            break;
        case RunMode::LayoutUnnamed:
        case RunMode::AutostartOn:
        case RunMode::AutostartOff:
        case RunMode::AutostartConflict:
        case RunMode::Quit:
            break;  // handled above
    }
    return 0;
}

}  // namespace veyra
