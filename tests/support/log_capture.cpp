/*
 * Sets the log path once at construction; reading and emptying then go through that same file.
 */
#include "log_capture.hpp"

#include "logging/log_file.hpp"

namespace veyra::tests {

LogCapture::LogCapture() {
    set_log_path(utf8(file()));
}

std::vector<std::string> LogCapture::messages() const {
    return read_log_messages(file());
}

void LogCapture::clear() const {
    write_bytes(file(), "");
}

}  // namespace veyra::tests
