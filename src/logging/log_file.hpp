#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "logging/log_messages.hpp"

namespace veyra {

// Stores the full path of veyra.log; every later write_log appends there.
void set_log_path(std::string path);

// The path set_log_path stored; empty before.
std::string log_path();

// Appends one of the program's own lines (see log_messages.hpp), its "{}" filled with the values
// in order as log_value shows them, with a timestamp; a missing data folder is made first. Best
// effort: silently dropped when the file cannot be opened (before set_log_path, or when the
// folder cannot be made).
void write_log(const LineText& text, std::initializer_list<std::string_view> values = {});

// The same for any message text; the program itself logs only its listed lines.
void write_log_text(std::string_view message);

}  // namespace veyra
