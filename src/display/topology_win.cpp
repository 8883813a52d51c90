#include "display/topology_win.hpp"

#include "common/text_convert.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {

void apply_topology(DisplayApi& api, const std::string& mode, std::uint32_t flags) {
    // Only the topology is named; Windows chooses the paths and modes that make it up.
    const LONG result = api.SetDisplayConfig(0, nullptr, 0, nullptr, flags);
    if (result == ERROR_SUCCESS) {
        write_log(log_text::TOPOLOGY_SET, {mode});
    } else {
        write_log(log_text::TOPOLOGY_FAILED, {fill(log_text::TOPOLOGY_CALL_FAILED, {mode, decimal_text(result)})});
    }
}

}  // namespace veyra
