/*
 * Takes a snapshot of the display configuration and answers questions about it. A query first asks
 * Windows how many records to expect, then fills two vectors and trims them to what was written.
 * The paths refer to mode records by index, so the two vectors belong together and neither may be
 * reordered alone; source_mode_of is the checked way from a path to its source mode.
 */
#include "display/path_query_win.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/text_convert.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// The WIN32_ERROR form of a result: the code as an unsigned 32-bit decimal.
std::string win32_error_text(LONG result) {
    // The cast keeps the bits, so a result of -1 would read as 4294967295 and not as a negative
    // number.
    return "WIN32_ERROR(" + decimal_text(static_cast<std::uint32_t>(result)) + ")";
}

// Windows wants a valid array pointer even for no records, and an empty vector may have none.
template <class T>
T* array_or(std::vector<T>& records, T& stand_in) {
    return records.empty() ? &stand_in : records.data();
}

}  // namespace

std::optional<DisplayPathSnapshot> query_display_paths(DisplayApi& api, UINT32 flags) {
    UINT32 path_count = 0;
    UINT32 mode_count = 0;
    // The sizing call and the query get the same flags, since the counts hold only for the
    // selection they were asked for.
    const LONG sized = api.GetDisplayConfigBufferSizes(flags, &path_count, &mode_count);
    if (sized != ERROR_SUCCESS) {
        write_log(log_text::BUFFER_SIZES_FAILED, {win32_error_text(sized)});
        return std::nullopt;
    }

    DisplayPathSnapshot snapshot{std::vector<DISPLAYCONFIG_PATH_INFO>(path_count),
                                 std::vector<DISPLAYCONFIG_MODE_INFO>(mode_count)};
    // These stand in for an empty array and must outlive the query call; their contents are never
    // read here.
    DISPLAYCONFIG_PATH_INFO no_path{};
    DISPLAYCONFIG_MODE_INFO no_mode{};
    // Exactly one attempt: a configuration that grew meanwhile (ERROR_INSUFFICIENT_BUFFER) fails
    // this query like any other error.
    const LONG queried = api.QueryDisplayConfig(flags, &path_count, array_or(snapshot.paths, no_path), &mode_count,
                                                array_or(snapshot.modes, no_mode), nullptr);
    if (queried != ERROR_SUCCESS) {
        write_log(log_text::QUERY_FAILED, {win32_error_text(queried)});
        return std::nullopt;
    }
    // The query writes back how many records it filled, which can be fewer than the sizing call
    // announced: with room for 4 and 2 filled, the 2 blank ones are dropped. The minimum keeps
    // resize from ever adding blank records.
    snapshot.paths.resize(std::min<std::size_t>(snapshot.paths.size(), path_count));
    snapshot.modes.resize(std::min<std::size_t>(snapshot.modes.size(), mode_count));
    return snapshot;
}

bool shares_a_source(const DisplayPathSnapshot& snapshot) {
    const auto same_source = [](const DISPLAYCONFIG_PATH_INFO& a, const DISPLAYCONFIG_PATH_INFO& b) {
        // The adapter is compared too, because source ids start over on each adapter and equal ids
        // alone do not mean one source.
        return a.sourceInfo.adapterId.LowPart == b.sourceInfo.adapterId.LowPart &&
               a.sourceInfo.adapterId.HighPart == b.sourceInfo.adapterId.HighPart && a.sourceInfo.id == b.sourceInfo.id;
    };
    for (auto path = snapshot.paths.begin(); path != snapshot.paths.end(); ++path) {
        // Each path is compared only with those before it, so no path meets itself and each pair
        // is looked at once.
        if (std::any_of(snapshot.paths.begin(), path,
                        [&](const auto& earlier) { return same_source(earlier, *path); })) {
            return true;
        }
    }
    return false;
}

DISPLAYCONFIG_SOURCE_MODE* source_mode_of(DisplayPathSnapshot& snapshot, const DISPLAYCONFIG_PATH_INFO& path) {
    const UINT32 index = path.sourceInfo.modeInfoIdx;
    // The order matters: the index is checked against the size before the record is read. The type
    // is checked because the record holds a union, in which sourceMode is meaningful only for a
    // source record.
    if (index == DISPLAYCONFIG_PATH_MODE_IDX_INVALID || index >= snapshot.modes.size() ||
        snapshot.modes[index].infoType != DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
        return nullptr;
    }
    // Points into the snapshot itself, so writing through it changes what a later SetDisplayConfig
    // with this snapshot sends.
    return &snapshot.modes[index].sourceMode;
}

}  // namespace veyra
