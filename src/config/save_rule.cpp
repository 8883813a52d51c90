/*
 * Decides what a save may do with the bytes standing in config.toml, and whether a later file
 * makes an earlier one redundant. Nothing here touches the disk: callers pass in what they read,
 * and loads_as_config answers the now_loads question that save_step asks.
 */
#include "config/save_rule.hpp"

#include "common/text_convert.hpp"
#include "config/config_format.hpp"

namespace veyra {

SaveStep save_step(const std::optional<FileSight>& seen, const FileSight& now, bool now_loads) {
    switch (now.state) {
        case FileState::Missing:
            return SaveStep::Write;  // nothing there to lose
        case FileState::Unreadable:
            return SaveStep::LeaveAlone;
        case FileState::Bytes:
            break;
    }
    if (!now_loads) {
        return SaveStep::KeepAsBroken;  // even when veyra loaded these very bytes: they are the user's
    }
    // With no earlier look there is nothing to match, so an empty seen ends in a copy.
    if (seen && *seen == now) {
        return SaveStep::Write;
    }
    return SaveStep::KeepAsExternal;
}

bool adds_only_monitors(const Config& later, const Config& earlier) {
    // Without this, resize would pad the shorter list with default entries, which might equal the
    // missing ones.
    if (later.monitors.size() < earlier.monitors.size()) {
        return false;
    }
    Config head = later;
    head.monitors.resize(earlier.monitors.size());
    return head == earlier;
}

bool holds_all_of(std::string_view later, std::string_view earlier) {
    // An empty earlier is held by any file.
    if (later.substr(0, earlier.size()) == earlier) {
        return true;
    }
    if (!is_valid_utf8(earlier) || !is_valid_utf8(later)) {
        return false;
    }
    const Result<Config> before = parse_config(earlier);
    const Result<Config> after = parse_config(later);
    if (!before || !after) {
        return false;  // a file that does not load stands only in its own bytes
    }
    const Result<std::string> own = render_config(before.value());
    if (!own || own.value() != earlier) {
        return false;
    }
    return adds_only_monitors(after.value(), before.value());
}

bool loads_as_config(std::string_view bytes) {
    return is_valid_utf8(bytes) && parse_config(bytes).ok();
}

}  // namespace veyra
