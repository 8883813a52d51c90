#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyra::tests {

// A fresh, empty folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::filesystem::u8path(name); }

private:
    std::filesystem::path path_;
};

std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, std::string_view bytes);

// The messages of a log file, without their timestamps and line feeds; empty without a file.
std::vector<std::string> read_log_messages(const std::filesystem::path& log);
// The same for log text read some other way, and for one line.
std::vector<std::string> log_messages_in(const std::string& text);
std::string log_message_of(std::string line);

// `text` with every `placeholder` in it replaced by `value`.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value);
// Each line with every placeholder of `values` in it replaced by its value.
std::vector<std::string> filled(std::vector<std::string> lines,
                                std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The path as UTF-8 text, the form the program's own functions take.
std::string utf8(const std::filesystem::path& path);

// The folder that holds the running test program (and every other program of the build).
std::filesystem::path program_folder();

}  // namespace veyra::tests
