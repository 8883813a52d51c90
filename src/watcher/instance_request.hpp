#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veyra {

// A request that a second start of veyra hands to the one running in the tray, as WM_COPYDATA to
// its watcher window: the request's identity in dwData, and for a layout its name as UTF-16 units
// (no terminating 0) in the data. Nothing else of the message is looked at.
enum class RequestKind { SaveCurrent, Layout };

struct InstanceRequest {
    RequestKind kind = RequestKind::SaveCurrent;
    std::string name;  // the layout's, as given; UTF-8

    friend bool operator==(const InstanceRequest&, const InstanceRequest&) = default;
};

// The identities ("veyra" and a number).
inline constexpr std::uint64_t SAVE_CURRENT_REQUEST = 0x7665797261000001;
inline constexpr std::uint64_t LAYOUT_REQUEST = 0x7665797261000002;

// A layout's name has at most 64 characters, each at most two UTF-16 units.
inline constexpr std::size_t MAX_REQUEST_NAME_UNITS = 128;

// What the data of a WM_COPYDATA asks for, from its type and size alone, and for a layout the
// name in its bytes: "Aktuelle Anordnung übernehmen" with no data, a layout with 1 to
// MAX_REQUEST_NAME_UNITS whole UTF-16 units that are text (no unpaired surrogate). Nothing for
// anything else.
std::optional<InstanceRequest> read_request(std::uint64_t type, const void* data, std::size_t size);

// How long a second start waits for the running veyra's window, and then for it to take its request.
inline constexpr unsigned REQUEST_WAIT_MS = 5000;

enum class HandOver {
    Taken,     // the veyra in the tray took the request
    NoWindow,  // no veyra with a watcher window runs, nor showed one within the wait
    NotTaken,  // its window was there, and the request failed or was refused
};

// Hands the request to the veyra that runs in the tray (instance_request_win.cpp): finds its
// watcher window (waiting up to REQUEST_WAIT_MS for it while a veyra holds the lock without one),
// sends the request to it, with the name's units for a layout (at most MAX_REQUEST_NAME_UNITS),
// and waits up to REQUEST_WAIT_MS for the answer. Logs nothing.
HandOver send_instance_request(RequestKind kind, std::u16string_view name);

}  // namespace veyra
