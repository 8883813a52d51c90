#include "test_files.hpp"

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "file_links.hpp"
#else
#include <unistd.h>
#endif

namespace veyra::tests {
namespace {

unsigned long process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Wine hides a Unix link from std::filesystem: it looks like what it points to, and DeleteFileW
// on it removes the target (or, for one to /proc/self/mem, reports success and leaves both), on
// which remove_all never ends. So links are found and removed by the link helpers, never followed.
bool is_link(const std::filesystem::path& path) {
#ifdef _WIN32
    return is_symbolic_link(path);
#else
    std::error_code ignored;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
#endif
}

void remove_link(const std::filesystem::path& path) {
#ifdef _WIN32
    remove_symbolic_link(path);
#else
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
#endif
}

// Removes what it can of the tree, each name once: what cannot go stays, and nothing is tried
// again. Links are removed as names, so no cycle is walked; the depth bound is for anything else.
void remove_tree(const std::filesystem::path& path, int depth) {
    constexpr int MAX_DEPTH = 64;
    if (is_link(path)) {
        remove_link(path);
        return;
    }
    std::error_code ignored;
    if (depth < MAX_DEPTH && std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) {
#ifdef _WIN32
        remove_links_in(path);  // Wine does not list a link that points nowhere
#endif
        std::vector<std::filesystem::path> names;
        for (std::filesystem::directory_iterator it(path, ignored), end; it != end; it.increment(ignored)) {
            names.push_back(it->path());
        }
        for (const auto& name : names) {
            remove_tree(name, depth + 1);
        }
    }
    // Read-only files (left by tests of write failures) would block the removal.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove(path, ignored);
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("veyra-test-" + std::to_string(process_id()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(path_)) {
            return;
        }
    }
}

TempDir::~TempDir() {
    remove_tree(path_, 0);
}

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string log_message_of(std::string line) {
    // A line without a proper timestamp is kept whole, so that a test sees it.
    static const std::regex timestamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
    std::smatch match;
    if (std::regex_search(line, match, timestamp)) {
        line.erase(0, static_cast<std::size_t>(match.length(0)));
    }
    return line;
}

std::vector<std::string> log_messages_in(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        messages.push_back(log_message_of(std::move(line)));
    }
    return messages;
}

std::vector<std::string> read_log_messages(const std::filesystem::path& log) {
    if (!std::filesystem::exists(log)) {
        return {};
    }
    return log_messages_in(read_bytes(log));
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

std::vector<std::string> filled(std::vector<std::string> lines,
                                std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    for (std::string& line : lines) {
        for (const auto& [placeholder, value] : values) {
            replace_all(line, placeholder, value);
        }
    }
    return lines;
}

std::string utf8(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path program_folder() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

}  // namespace veyra::tests
