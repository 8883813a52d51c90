#include "apply/capture_win.hpp"

#include <optional>

#include "apply/capture_rules.hpp"
#include "config/config_file.hpp"
#include "display/monitors_win.hpp"
#include "display/path_query_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {

void save_current_layout(StoredConfig& stored, const std::string& config_path, DisplayApi& api) {
    std::optional<DisplayPathSnapshot> snapshot = query_display_paths(api);
    if (!snapshot) {
        return;  // the query logged why; what is not known is not saved
    }
    const DisplayState current = displays_in(api, *snapshot);
    if (current.monitors.empty()) {
        write_log(log_text::CAPTURE_NO_MONITOR);  // a desktop of none is nothing to keep
        return;
    }
    const std::size_t taken = take_current_displays(stored.config, current);
    if (save_config(config_path, stored)) {
        write_log(log_text::LAYOUT_CAPTURED, {std::to_string(taken)});
    }
}

}  // namespace veyra
