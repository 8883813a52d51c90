#pragma once

// The Linux side of a process that runs under Wine, read from /proc through Wine's Z: drive.
// Wine reports neither a process's CPU time nor its wake-ups to another process exactly
// (GetThreadTimes counts in 10 ms steps, GetProcessTimes gives the caller's own times), while
// the kernel keeps both to the nanosecond and to the switch. Outside Wine there is no Z:\proc
// and every function here finds nothing.
#include <cstdint>
#include <optional>
#include <string>

namespace veyra::tests {

struct HostCpu {
    double runtime_ms = 0;                 // on a CPU, user and kernel mode, all threads
    std::uint64_t voluntary_switches = 0;  // the times a thread went to sleep: its wake-ups
    std::uint64_t threads = 0;
};

// True when /proc can be read, as under Wine.
bool under_wine();

// The Linux process id of the newest process of this Wine prefix whose name (Linux keeps 15
// characters of it) is the file name given, such as "veyra.exe" or "wineserver64".
std::optional<long> find_host_process(const std::string& file_name);

// The sums over the process's threads as they stand now; nothing once it has gone.
std::optional<HostCpu> read_host_cpu(long pid);

}  // namespace veyra::tests
