#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/handles_win.hpp"
#include "common/result.hpp"
#include "config/config_paths.hpp"
#include "config/save_rule.hpp"

namespace veyra {

// The file operations that loading and saving config.toml are made of. Every path is wide;
// an error text is the I/O error text of the failed call.

// One read of a file.
struct FileRead {
    FileState state = FileState::Missing;
    DWORD error = ERROR_SUCCESS;  // why it is unreadable
    std::string bytes;
    std::wstring final_path;  // the file itself, behind any link; empty when unknown
};

// Reads the whole file once, sharing it in every way with other programs.
FileRead read_file_once(const std::wstring& path);
// The same, waiting out a program that holds the file for a moment.
FileRead read_file_patiently(const std::wstring& path);
// The whole file at the name, or nothing when it cannot be read.
std::optional<std::string> whole_file(const std::wstring& name);

FileSight sight_of(const FileRead& read);

// A file held open so that no other program can write to it while it stays open (others may
// still read it), with its bytes as read through that handle: they stay its bytes until it is
// closed or removed.
struct QuietFile {
    DWORD error = ERROR_SUCCESS;  // why it could not be held or read: then nothing is held
    unique_file file;
    std::string bytes;
};
// Opens the file denying every other writer and reads it whole, waiting out a program that holds
// it for a moment. It fails with ERROR_SHARING_VIOLATION while another handle may write to it
// (an editor that keeps the file open between its writes) or keeps it from being deleted.
QuietFile open_quiet(const std::wstring& name);
// Removes the file through the handle, so that nothing another program wrote can go with it;
// false when it stays. The file is closed in any case.
bool remove_quiet(QuietFile& quiet);

bool exists(const std::wstring& path);

// Creates the folder and every missing one above it. One that exists already, or comes into
// being meanwhile, counts as made; anything else standing in its place does not.
Result<void> create_folder(const std::wstring& folder);

// The folder part of a path (see containing_folder), and a name in that folder.
std::optional<std::wstring> folder_of(const std::wstring& path);
std::wstring beside(const std::optional<std::wstring>& folder, std::wstring_view name);

// Removes whatever stands at the name. Removing a hard link's name never touches the file it
// shares its bytes with.
void remove_name(const std::wstring& name);

// Writes the bytes to a new file at the name and gets them to the disk. The file is created
// exclusively, after whatever stood at its name is gone: a file planted there (a hard link to
// another file, say) would otherwise receive them. On failure nothing is left at the name.
Result<void> write_new_file(const std::wstring& name, std::string_view bytes);

// The file behind config.toml at `path` when that is a link to another file, as `read` (a read of
// `path`) found it; nothing when `path` names the file itself, or that cannot be told.
std::optional<std::wstring> link_target(const std::wstring& path, const FileRead& read);

// The names a save uses beside the file it replaces: the new text is written to `temporary`,
// and the replaced file passes through `displaced` on its way out. Beside a link's target,
// which lies in a folder of the user's, they are names that plainly are veyra's own.
struct ReplaceNames {
    std::wstring temporary;
    std::wstring displaced;
};
enum class TargetKind { OwnFile, LinkTarget };
ReplaceNames replace_names(const std::wstring& target, TargetKind kind);

// Puts the text in the target's place so that a crash or power loss leaves the old or the new
// file, never a torn one: the text goes to the temporary name, reaches the disk, and then
// takes the target's place. A target that exists is moved to the displaced name, where it
// stays for the caller; the displaced name must be free. No temporary file is left behind on
// any path that returns.
Result<void> replace_file(const std::wstring& target, const ReplaceNames& names, bool target_exists,
                          std::string_view text);

// Runs in replace_file between the write of the new text and the replace, where an edit by
// another program can land. The program's own does nothing (before_replace_none_win.cpp); a
// test that acts there links a definition of its own in its place.
void before_replace();

// ---- Kept copies ----------------------------------------------------------------------------

// A kept copy in the folder that holds exactly these bytes. Sizes are compared first, so only
// a copy of the same size is read.
std::optional<std::wstring> find_kept_copy(const std::optional<std::wstring>& folder, std::string_view bytes);

// Gives the file a kept copy's name that is still free and returns that name. An older copy
// under a name is never replaced.
Result<std::wstring> move_to_copy_name(const std::wstring& file, KeptCopy kind,
                                       const std::optional<std::wstring>& folder);

// Gives the file a kept copy's name, as move_to_copy_name does; from another drive, where no
// rename reaches the folder, the bytes are copied (through the staging name, as write_kept_copy
// does) while no other program can write to the file, which goes once the copy is whole.
Result<std::wstring> keep_as_copy(const std::wstring& file, KeptCopy kind, const std::optional<std::wstring>& folder,
                                  const std::wstring& staging);

// Writes the bytes to a kept copy in the folder and gives its path. They are written under the
// staging name first and take the copy's name only once they are all on disk: a save cut short
// leaves no partial copy that passes for a whole one. On failure nothing is left.
Result<std::wstring> write_kept_copy(KeptCopy kind, const std::optional<std::wstring>& folder,
                                     const std::wstring& staging, std::string_view bytes);

}  // namespace veyra
