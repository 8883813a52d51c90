#include "main/tray_commands_win.hpp"

#include <optional>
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

void save_current_now(AppState& state) {
    // Taken onto the file as it stands, so that edits made since the last load are kept.
    StoredConfig loaded = load_config(state.config_path);
    state.current_config.with([&](StoredConfig& current) {
        current = std::move(loaded);
        save_current_layout(current, state.config_path, state.display, state.layout_choice);
    });
}

// As "Jetzt anwenden", with that layout in force; nothing is applied when it cannot be.
void apply_layout_now(AppState& state, const std::string& name, LayoutLookup lookup) {
    StoredConfig loaded = load_config(state.config_path);
    state.current_config.with([&](StoredConfig& current) {
        current = std::move(loaded);
        std::optional<LayoutChoice> choice = choose_layout(state.display, current.config, name, lookup);
        if (!choice) {
            return;
        }
        state.layout_choice = std::move(choice);
        apply_config(current, state.config_path, ApplyTrigger::Manual, state.display, state.layout_choice);
    });
}

// The menu's commands on the shared state, each a function of one type: a std::function that holds
// one of them compiles its handling once for all.
struct StateCommand {
    std::shared_ptr<AppState> state;
    void (*run)(AppState& state);

    void operator()() const { run(*state); }
};

void apply_chosen(AppState& state) {
    write_log(log_text::APPLY_CHOSEN);
    StoredConfig loaded = load_config(state.config_path);
    state.current_config.with([&](StoredConfig& current) {
        current = std::move(loaded);
        apply_config(current, state.config_path, ApplyTrigger::Manual, state.display, state.layout_choice);
    });
}

void save_current_chosen(AppState& state) {
    write_log(log_text::SAVE_CURRENT_CHOSEN);
    save_current_now(state);
}

void edit_config_chosen(AppState& state) {
    write_log(log_text::EDIT_CONFIG_CHOSEN);
    // The editor gets a file to show: the configuration veyra runs with.
    if (!exists(to_wide(state.config_path))) {
        state.current_config.with([&](StoredConfig& current) { (void)save_config(state.config_path, current); });
    }
    open_or_log(state.config_path);
}

void show_log_chosen(AppState&) {
    write_log(log_text::SHOW_LOG_CHOSEN);
    open_or_log(log_path());
}

void autostart_chosen(AppState&) {
    write_log(log_text::AUTOSTART_CHOSEN);
    toggle_autostart();
}

void quit_chosen(AppState& state) {
    write_log(log_text::QUIT_CHOSEN);
    // Its WM_DESTROY posts the quit message; a failure leaves the program running.
    (void)DestroyWindow(state.watcher_window);
}

}  // namespace

std::vector<SubmenuRow> layout_rows(AppState& state) {
    // A copy: the displays are asked while no configuration is held.
    const Config config = state.current_config.with([](StoredConfig& current) { return current.config; });
    std::vector<SubmenuRow> rows;
    if (config.layouts.empty()) {
        return rows;
    }
    const std::optional<std::vector<std::string>> connected = connected_monitor_ids(state.display, config);
    if (!connected) {
        return rows;
    }
    const std::optional<std::size_t> in_force = layout_in_force(config.layouts, *connected, state.layout_choice);
    for (const std::size_t index : fitting_layouts(config.layouts, *connected)) {
        const std::string shown = shown_layout_name(config.layouts, index);
        rows.push_back(SubmenuRow{to_wide(shown), index == in_force, shown});
    }
    return rows;
}

RequestAction make_request_action(std::shared_ptr<AppState> state) {
    return [state](const InstanceRequest& request) {
        if (request.kind == RequestKind::SaveCurrent) {
            write_log(log_text::SAVE_CURRENT_REQUESTED);
            save_current_now(*state);
        } else {
            write_log(log_text::LAYOUT_REQUESTED, {request.name});
            apply_layout_now(*state, request.name, LayoutLookup::ByName);
        }
    };
}

TimerAction make_menu_poll(std::shared_ptr<AppState> state, TrayMenuIds ids) {
    MenuCommands commands{
        StateCommand{state, &apply_chosen},
        StateCommand{state, &save_current_chosen},
        StateCommand{state, &edit_config_chosen},
        StateCommand{state, &show_log_chosen},
        StateCommand{state, &autostart_chosen},
        StateCommand{state, &quit_chosen},
        [state](const std::string& shown) {
            write_log(log_text::LAYOUT_CHOSEN, {shown});
            apply_layout_now(*state, shown, LayoutLookup::ByShownName);
        },
    };
    // Held through a shared pointer: std::function compiles a copy of what it holds, here a pointer.
    struct Poll {
        TrayMenuIds ids;
        MenuCommands commands;
    };
    const auto poll = std::make_shared<const Poll>(Poll{std::move(ids), std::move(commands)});
    return [poll] { poll_menu_events(menu_event_queue(), poll->ids, poll->commands, thread_job_gate()); };
}

}  // namespace veyra
