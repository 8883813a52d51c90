#include "config/config_file.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "common/text_convert.hpp"
#include "common/error_text_win.hpp"
#include "common/wide_text_win.hpp"
#include "config/config_format.hpp"
#include "config/config_paths.hpp"
#include "config/cut_short_save_win.hpp"
#include "config/file_primitives_win.hpp"
#include "logging/log_file.hpp"
#include "logging/log_messages.hpp"

namespace veyra {
namespace {

// A kept copy is written here, beside config.toml, before it takes its own name.
std::wstring copy_staging_name(const std::wstring& path) {
    return path + L".copy.tmp";
}

// While a save replaces the file a link points to, this names it, beside config.toml: a save cut
// short between the replace's two renames leaves the link pointing at nothing, and without the
// name the next start could not find the file moved aside beside the target.
std::wstring link_note_name(const std::wstring& path) {
    return path + L".link.tmp";
}

// Puts back what a save through a link left moved aside, as its note names it.
void settle_noted_link_target(const std::wstring& path, const CopyPlace& copies) {
    const std::wstring note = link_note_name(path);
    if (!exists(note)) {
        return;
    }
    if (const std::optional<std::string> target = whole_file(note);
        target && !target->empty() && is_valid_utf8(*target)) {
        settle_cut_short_save(to_wide(*target), TargetKind::LinkTarget, copies);
    }
    remove_name(note);
}

const LineText& kept_line(KeptCopy kind) {
    switch (kind) {
        case KeptCopy::Broken:
            return log_text::BROKEN_KEPT;
        case KeptCopy::External:
            return log_text::EXTERNAL_KEPT;
        case KeptCopy::Previous:
            break;
    }
    return log_text::PREVIOUS_KEPT;
}

const LineText& not_kept_line(KeptCopy kind) {
    switch (kind) {
        case KeptCopy::Broken:
            return log_text::BROKEN_NOT_KEPT;
        case KeptCopy::External:
            return log_text::EXTERNAL_NOT_KEPT;
        case KeptCopy::Previous:
            break;
    }
    return log_text::PREVIOUS_NOT_KEPT;
}

// Keeps the bytes beside config.toml, once: a copy of the same bytes that is there already
// serves. False when no copy could be made; then config.toml must stay as it is.
bool keep_copy(KeptCopy kind, const std::optional<std::wstring>& folder, const std::wstring& staging,
               const std::string& bytes) {
    if (const auto existing = find_kept_copy(folder, bytes)) {
        write_log(log_text::COPY_EXISTS, {from_wide(*existing)});
        return true;
    }
    const Result<std::wstring> copy = write_kept_copy(kind, folder, staging, bytes);
    if (copy) {
        write_log(kept_line(kind), {from_wide(copy.value())});
    } else {
        write_log(not_kept_line(kind), {copy.error()});
    }
    return copy.ok();
}

// The text a save writes over the one its holder loaded or wrote, when that still stands: the
// same text with the Config's new entries after it in the writer's form, so that the user's
// comments, unknown keys and layout stay. Nothing when the Config is not that text's Config
// with entries added at the end, or the joined text would not load as exactly the Config (the
// entries in a "monitors = [...]" array, say). A joined text that is the full render byte for
// byte (a file veyra wrote itself) needs no parse back: the render loads as its Config.
std::optional<std::string> appended_text(const std::string& loaded, const Config& loaded_config, const Config& config,
                                         const std::string& full_render) {
    // New entries would have to go before the first [[layouts]] to stay with the monitors: a file
    // with layouts takes the full render instead (with the copy of what it would drop).
    if (!loaded_config.layouts.empty() || !adds_only_monitors(config, loaded_config)) {
        return std::nullopt;
    }
    const Result<std::string> entries = render_monitor_entries(config.monitors, loaded_config.monitors.size());
    if (!entries) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(loaded.size() + 1 + entries.value().size());
    text = loaded;
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    text += entries.value();
    if (text == full_render) {
        return text;
    }
    const Result<Config> back = parse_config(text);
    if (!back || back.value() != config) {
        return std::nullopt;
    }
    return text;
}

// Replaces the target with the text. The file there, moved aside on the way, goes only when it
// holds the bytes the save decided on: ReplaceFileW moves aside whatever stands at the target at
// its own moment, which may be an edit that landed after the read, or a file that another
// program is still writing.
Result<void> replace_config(const std::wstring& target, TargetKind kind, bool target_exists,
                            const std::string& decided_on, const std::string& text, const CopyPlace& copies) {
    const ReplaceNames names = replace_names(target, kind);
    // ReplaceFileW writes over a file at the displaced name, so one there is dealt with first.
    if (target_exists && exists(names.displaced) && !settle_displaced(names.displaced, target, std::nullopt, copies)) {
        return Error{io_error_text(ERROR_ALREADY_EXISTS)};
    }
    if (Result<void> replaced = replace_file(target, names, target_exists, text); !replaced) {
        return replaced;
    }
    if (target_exists) {
        (void)settle_displaced(names.displaced, target, decided_on, copies);  // what stays, the next load settles
    }
    return {};
}

}  // namespace

StoredConfig load_config(const std::string& path) {
    const std::wstring wide = to_wide(path);
    const std::optional<std::wstring> folder = folder_of(wide);
    // First, so that a config.toml that a save left moved aside is read, not taken as missing.
    const CopyPlace copies{folder, copy_staging_name(wide)};
    settle_cut_short_save(wide, TargetKind::OwnFile, copies);
    settle_noted_link_target(wide, copies);
    // config.toml stays as it is until the copy being written has its name: the copy can go.
    remove_name(copies.staging);
    FileRead read = read_file_once(wide);
    if (const std::optional<std::wstring> behind = link_target(wide, read)) {
        settle_cut_short_save(*behind, TargetKind::LinkTarget, copies);  // a link's target is replaced beside itself
    }
    StoredConfig stored{Config{}, sight_of(read), std::nullopt};

    // Bytes that are not UTF-8 (a file saved as UTF-16, say) count as unreadable.
    if (read.state != FileState::Bytes || !is_valid_utf8(read.bytes)) {
        write_log(log_text::CONFIG_NOT_FOUND, {path});
        return stored;
    }
    Result<Config> parsed = parse_config(read.bytes);
    if (!parsed) {
        write_log(log_text::CONFIG_NOT_PARSED, {parsed.error()});
        return stored;
    }
    stored.config = std::move(parsed).value();
    // Made anew rather than assigned: Config's copy assignment is compiled for nothing else.
    stored.seen_config.emplace(stored.config);
    return stored;
}

bool save_config(const std::string& path, StoredConfig& stored) {
    const std::wstring wide = to_wide(path);
    const std::optional<std::wstring> folder = folder_of(wide);
    if (folder) {
        if (const Result<void> made = create_folder(*folder); !made) {
            write_log(log_text::FOLDER_NOT_CREATED, {from_wide(*folder), made.error()});
            return false;
        }
    }
    Result<std::string> text = render_config(stored.config);
    if (!text) {
        write_log(log_text::CONFIG_NOT_RENDERED, {text.error()});
        return false;
    }

    // The file is read afresh: what stands there now, not what the last load saw, decides.
    const FileRead now = read_file_patiently(wide);
    const FileSight sight = sight_of(now);
    const Result<Config> now_config = stored.seen == sight && stored.seen_config ? Result<Config>(*stored.seen_config)
                                      : now.state == FileState::Bytes && is_valid_utf8(now.bytes)
                                          ? parse_config(now.bytes)
                                          : Result<Config>(Error{});
    const std::wstring staging = copy_staging_name(wide);
    switch (save_step(stored.seen, sight, now_config.ok())) {
        case SaveStep::LeaveAlone:
            write_log(log_text::CONFIG_UNREADABLE_LEFT, {io_error_text(now.error)});
            return false;
        case SaveStep::KeepAsBroken:
            if (!keep_copy(KeptCopy::Broken, folder, staging, now.bytes)) {
                return false;
            }
            break;
        case SaveStep::KeepAsExternal:
            if (!keep_copy(KeptCopy::External, folder, staging, now.bytes)) {
                return false;
            }
            break;
        case SaveStep::Write:
            // An empty file holds nothing to keep: it gets the whole render, as a missing one.
            if (now.state == FileState::Bytes && !now.bytes.empty()) {
                if (std::optional<std::string> appended =
                        appended_text(now.bytes, now_config.value(), stored.config, text.value())) {
                    text = std::move(*appended);
                } else if (const Result<std::string> own = render_config(now_config.value());
                           (!own || own.value() != now.bytes) &&
                           !keep_copy(KeptCopy::Previous, folder, staging, now.bytes)) {
                    return false;  // what the full render would drop could not be kept
                }
            }
            break;
    }

    // A config.toml that is a link keeps being one: the file it points to is replaced.
    const bool exists_now = now.state == FileState::Bytes;
    const std::optional<std::wstring> behind = exists_now ? link_target(wide, now) : std::nullopt;
    const std::wstring note = link_note_name(wide);
    if (behind) {
        (void)write_new_file(note, from_wide(*behind));  // without it the save goes on as before
    }
    const Result<void> written =
        replace_config(behind.value_or(wide), behind ? TargetKind::LinkTarget : TargetKind::OwnFile, exists_now,
                       now.bytes, text.value(), CopyPlace{folder, staging});
    if (behind && exists(*behind)) {
        remove_name(note);
    }
    if (!written) {
        write_log(log_text::CONFIG_NOT_WRITTEN, {written.error()});
        return false;
    }
    stored.seen = FileSight{FileState::Bytes, std::move(text).value()};
    stored.seen_config.emplace(stored.config);
    return true;
}

}  // namespace veyra
