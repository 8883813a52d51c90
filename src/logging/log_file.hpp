#pragma once

#include <string>
#include <string_view>

namespace veyra {

// Stores the full path of veyra.log; every later write_log appends there.
void set_log_path(std::string path);

// Appends one timestamped line to the log; best effort, silently dropped when the file cannot
// be opened (before set_log_path, or while the data folder does not exist).
void write_log(std::string_view message);

}  // namespace veyra
