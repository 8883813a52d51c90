#include "display/apply.hpp"

#include "display/display_api.hpp"
#include "display/monitors.hpp"
#include "logging/log_file.hpp"

namespace veyra {

const char* trigger_display_text(ApplyTrigger trigger) {
    switch (trigger) {
        case ApplyTrigger::Start:
            return "Start";
        case ApplyTrigger::Change:
            return "Änderung";
        case ApplyTrigger::Manual:
            return "manuell";
    }
    return "";
}

// Stand-in until the display pipeline exists: reports the run and the monitors it finds, and
// changes nothing.
void apply_config(Config& /*config*/, const std::string& /*config_path*/, ApplyTrigger trigger) {
    write_log(std::string("Wende Konfiguration an (Auslöser: ") + trigger_display_text(trigger) + ")");
    const std::vector<DetectedMonitor> monitors = detect_monitors(process_display_api());
    write_log(std::to_string(monitors.size()) + " aktive Monitor(e) erkannt");
}

}  // namespace veyra
