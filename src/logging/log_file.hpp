#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "logging/log_messages.hpp"

namespace veyra {

// Stores the full path of veyra.log; every later write_log appends there.
void set_log_path(std::string path);

// Appends one timestamped line to the log; best effort, silently dropped when the file cannot
// be opened (before set_log_path, or while the data folder does not exist).
void write_log(std::string_view message);

// Logs one of the program's own lines, its "{}" filled with the values in order.
void write_log(const LineText& text, std::initializer_list<std::string_view> values = {});

}  // namespace veyra
