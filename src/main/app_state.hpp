#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "common/exclusive_cell.hpp"
#include "config/config.hpp"

namespace veyra {

// Shared by start-up and the timer actions, on the main thread only.
struct AppState {
    AppState(Config config, std::string path) : current_config(std::move(config)), config_path(std::move(path)) {}

    ExclusiveCell<Config> current_config;
    const std::string config_path;
    HWND watcher_window = nullptr;  // not owned: its destruction is what ends the program
};

}  // namespace veyra
