#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "apply/layout_choice.hpp"
#include "common/exclusive_cell.hpp"
#include "config/config_file.hpp"
#include "display/display_api_win.hpp"

namespace veyra {

// Shared by start-up and the timer actions, on the main thread only.
struct AppState {
    AppState(StoredConfig config, std::string path, DisplayApi& display_api)
        : current_config(std::move(config)), config_path(std::move(path)), display(display_api) {}

    ExclusiveCell<StoredConfig> current_config;  // with what the last load or save saw
    const std::string config_path;
    HWND watcher_window = nullptr;              // not owned: its destruction is what ends the program
    DisplayApi& display;                        // every apply of this run goes through it
    std::optional<LayoutChoice> layout_choice;  // chosen in the tray or with --layout; none at the start
};

}  // namespace veyra
