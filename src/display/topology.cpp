#include "display/topology.hpp"

#include "display/apply_rules.hpp"
#include "logging/log_file.hpp"

namespace veyra {

void apply_topology(DisplayApi& api, const std::string& mode) {
    // Only the topology is named; Windows chooses the paths and modes that make it up.
    const LONG result = api.SetDisplayConfig(0, nullptr, 0, nullptr, topology_flags(mode));
    if (result == ERROR_SUCCESS) {
        write_log("Topologie '" + mode + "' erfolgreich gesetzt");
    } else {
        write_log("Fehler beim Setzen der Topologie: SetDisplayConfig (" + mode +
                  ") fehlgeschlagen: " + std::to_string(result));
    }
}

}  // namespace veyra
