/*
 * Finds a process in Linux's /proc from inside Wine and adds up the CPU time and voluntary context
 * switches of its threads. find_host_process turns a file name into a Linux process id, and
 * read_host_cpu turns that id into totals, so a caller takes two readings and subtracts them.
 * Files are read through read_text, which gives an empty optional when one cannot be opened,
 * because processes and threads may end between the directory listing and the read.
 */
#include "host_process.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace veyra::tests {
namespace {

const std::filesystem::path PROC = L"Z:\\proc";

std::optional<std::string> read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The process's WINEPREFIX entry, NUL-terminated as it stands in /proc/N/environ; a process
// of another prefix (another build tree's tests) is someone else's.
std::optional<std::string> prefix_entry(const std::filesystem::path& process) {
    const auto environment = read_text(process / "environ");
    if (!environment) {
        return std::nullopt;
    }
    std::istringstream in(*environment);
    for (std::string entry; std::getline(in, entry, '\0');) {
        if (entry.rfind("WINEPREFIX=", 0) == 0) {
            return entry + '\0';
        }
    }
    return std::nullopt;
}

// Field 22 of /proc/N/stat, the start in clock ticks since boot; the fields are counted after
// the name in parentheses, which may itself hold blanks and parentheses.
std::optional<unsigned long long> start_time(const std::filesystem::path& process) {
    const auto stat = read_text(process / "stat");
    if (!stat) {
        return std::nullopt;
    }
    const auto name_end = stat->rfind(')');
    if (name_end == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(name_end + 1));
    std::string field;
    // The first field after the name is number 3, so this reads fields 3 to 21 and leaves field 22
    // as the next one.
    for (int number = 3; number < 22 && fields >> field; ++number) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    return ticks;
}

std::optional<std::uint64_t> status_value(const std::string& status, const std::string& key) {
    // The leading newline keeps "voluntary_ctxt_switches" from matching inside
    // "nonvoluntary_ctxt_switches". The 2 added below steps over that newline and the colon.
    const auto at = status.find("\n" + key + ":");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream value(status.substr(at + key.size() + 2));
    std::uint64_t number = 0;
    if (!(value >> number)) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

bool under_wine() {
    std::error_code error;
    return std::filesystem::exists(PROC / "self" / "stat", error);
}

std::optional<long> find_host_process(const std::string& file_name) {
    const auto own_prefix = prefix_entry(PROC / "self");
    if (!own_prefix) {
        return std::nullopt;
    }
    // comm ends with a newline, hence the one added here: "veyra_baseline.exe" is looked up as
    // "veyra_baseline." and a newline.
    const std::string name = file_name.substr(0, 15) + "\n";  // the kernel's TASK_COMM_LEN
    std::optional<long> newest;
    unsigned long long newest_start = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(PROC, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // An unreadable file gives an empty optional, which is unequal to both wanted values, so a
        // process that has just ended is passed over.
        if (read_text(it->path() / "comm") != name || prefix_entry(it->path()) != own_prefix) {
            continue;
        }
        const auto started = start_time(it->path());
        // Start times count in clock ticks, so two can be equal; >= then takes the one listed
        // later.
        if (started && (!newest || *started >= newest_start)) {
            newest = std::stol(entry);
            newest_start = *started;
        }
    }
    return newest;
}

std::optional<HostCpu> read_host_cpu(long pid) {
    const std::filesystem::path tasks = PROC / std::to_string(pid) / "task";
    std::error_code error;
    HostCpu cpu;
    for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        // schedstat: time on a CPU (ns), time waiting for one (ns), timeslices
        const auto schedstat = read_text(it->path() / "schedstat");
        const auto status = read_text(it->path() / "status");
        if (!schedstat || !status) {
            continue;  // a thread that ended meanwhile
        }
        std::istringstream fields(*schedstat);
        unsigned long long runtime_ns = 0;
        const auto switches = status_value(*status, "voluntary_ctxt_switches");
        if (!(fields >> runtime_ns) || !switches) {
            continue;
        }
        cpu.runtime_ms += static_cast<double>(runtime_ns) / 1e6;
        cpu.voluntary_switches += *switches;
        ++cpu.threads;
    }
    // A listing that broke off would give too small a sum, so it counts as nothing, just like a
    // process without a readable thread.
    if (error || cpu.threads == 0) {
        return std::nullopt;
    }
    return cpu;
}

}  // namespace veyra::tests
