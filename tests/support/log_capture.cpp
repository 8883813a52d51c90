#include "log_capture.hpp"

#include <filesystem>
#include <regex>

#include "logging/log_file.hpp"

namespace veyra::tests {

LogCapture::LogCapture() {
    set_log_path(utf8(dir_ / "veyra.log"));
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> lines;
    const auto log = dir_ / "veyra.log";
    if (!std::filesystem::exists(log)) {
        return lines;
    }
    static const std::regex timestamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
    const std::string bytes = read_bytes(log);
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(begin, end - begin);
        std::smatch match;
        if (std::regex_search(line, match, timestamp)) {
            line.erase(0, static_cast<std::size_t>(match.length(0)));
        }
        lines.push_back(std::move(line));
        begin = end + 1;
    }
    return lines;
}

}  // namespace veyra::tests
