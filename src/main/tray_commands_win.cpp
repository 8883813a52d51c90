#include "main/tray_commands_win.hpp"

#include <string>
#include <utility>

#include "apply/capture_win.hpp"
#include "config/config_file.hpp"
#include "config/file_primitives_win.hpp"
#include "apply/apply_win.hpp"
#include "common/wide_text_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"
#include "main/autostart.hpp"
#include "main/menu_poll.hpp"
#include "main/open_file_win.hpp"

namespace veyra {
namespace {

void open_or_log(const std::string& path) {
    if (const Result<void> opened = open_in_editor(path); !opened) {
        write_log(log_text::NOT_OPENED, {path, opened.error()});
    }
}

}  // namespace

TimerAction make_menu_poll(std::shared_ptr<AppState> state, TrayMenuIds ids) {
    MenuCommands commands{
        [state] {
            write_log(log_text::APPLY_CHOSEN);
            StoredConfig loaded = load_config(state->config_path);
            state->current_config.with([&](StoredConfig& current) {
                current = std::move(loaded);
                apply_config(current, state->config_path, ApplyTrigger::Manual, state->display);
            });
        },
        [state] {
            write_log(log_text::SAVE_CURRENT_CHOSEN);
            // Taken onto the file as it stands, so that edits made since the last load are kept.
            StoredConfig loaded = load_config(state->config_path);
            state->current_config.with([&](StoredConfig& current) {
                current = std::move(loaded);
                save_current_layout(current, state->config_path, state->display);
            });
        },
        [state] {
            write_log(log_text::EDIT_CONFIG_CHOSEN);
            // The editor gets a file to show: the configuration veyra runs with.
            if (!exists(to_wide(state->config_path))) {
                state->current_config.with(
                    [&](StoredConfig& current) { (void)save_config(state->config_path, current); });
            }
            open_or_log(state->config_path);
        },
        [] {
            write_log(log_text::SHOW_LOG_CHOSEN);
            open_or_log(log_path());
        },
        [] {
            write_log(log_text::AUTOSTART_CHOSEN);
            toggle_autostart();
        },
        [state] {
            write_log(log_text::QUIT_CHOSEN);
            // Its WM_DESTROY posts the quit message; a failure leaves the program running.
            (void)DestroyWindow(state->watcher_window);
        },
    };
    return [ids = std::move(ids), commands = std::move(commands)] {
        poll_menu_events(menu_event_queue(), ids, commands, thread_job_gate());
    };
}

}  // namespace veyra
