#include "ProcessUsage.h"

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillary::bench {
namespace {

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after "<key>:" in a /proc file of "key: value" lines.
std::optional<std::int64_t> field(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

std::filesystem::path processDirectory(pid_t pid) {
    return std::filesystem::path("/proc") / std::to_string(pid);
}

}  // namespace

Memory memoryOf(pid_t pid) {
    const std::string status = readText(processDirectory(pid) / "status");
    Memory memory;
    memory.residentKiB = field(status, "VmRSS").value_or(0);
    memory.anonymousKiB = field(status, "RssAnon").value_or(0);
    memory.fileKiB = field(status, "RssFile").value_or(0);
    memory.sharedKiB = field(status, "RssShmem").value_or(0);
    try {
        memory.proportionalKiB = field(readText(processDirectory(pid) / "smaps_rollup"), "Pss");
    } catch (const std::runtime_error&) {
        // Kernels before 4.14 have no rollup; the resident size is still known.
    }
    return memory;
}

ProcessorTime processorTimeOf(pid_t pid) {
    // The command name in parentheses may hold spaces; the fields count from its end.
    const std::string stat = readText(processDirectory(pid) / "stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string skipped;
    for (int i = 3; i < 14; ++i) rest >> skipped;  // state ... cmajflt
    std::int64_t userTicks = 0, systemTicks = 0;
    rest >> userTicks >> systemTicks;
    ProcessorTime time;
    time.tickNanoseconds = (userTicks + systemTicks) * 1'000'000'000 / ::sysconf(_SC_CLK_TCK);

    clockid_t clock{};
    timespec spent{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &spent) != 0) {
        throw std::runtime_error("no processor-time clock for process " + std::to_string(pid));
    }
    time.nanoseconds = std::int64_t{spent.tv_sec} * 1'000'000'000 + spent.tv_nsec;
    return time;
}

std::vector<ThreadActivity> threadsOf(pid_t pid) {
    std::vector<ThreadActivity> threads;
    for (const auto& entry : std::filesystem::directory_iterator(processDirectory(pid) / "task")) {
        ThreadActivity thread;
        thread.id = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        try {
            thread.name = readText(entry.path() / "comm");
            if (!thread.name.empty() && thread.name.back() == '\n') thread.name.pop_back();
            const std::string status = readText(entry.path() / "status");
            thread.sleeps = field(status, "voluntary_ctxt_switches").value_or(0);
            // The first field of schedstat is the time spent on the processor.
            std::istringstream(readText(entry.path() / "schedstat")) >> thread.nanoseconds;
        } catch (const std::runtime_error&) {
            continue;  // the thread ended meanwhile
        }
        threads.push_back(thread);
    }
    return threads;
}

std::string systemLoad() {
    std::istringstream loads(readText("/proc/loadavg"));
    std::string lastMinute;
    loads >> lastMinute;
    return lastMinute + " on " + std::to_string(std::thread::hardware_concurrency()) +
           " processors";
}

}  // namespace quillary::bench
