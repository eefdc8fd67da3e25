#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillary::bench {

// What the kernel tells of another process's memory and processor time. Each read throws
// std::runtime_error when the process is gone.
struct Memory {
    std::int64_t residentKiB = 0;  // VmRSS of /proc/<pid>/status
    // Its parts: private and heap memory, mapped files (libraries, fonts), shared memory.
    std::int64_t anonymousKiB = 0, fileKiB = 0, sharedKiB = 0;
    std::optional<std::int64_t> proportionalKiB;  // Pss of /proc/<pid>/smaps_rollup
    // The same with only the processes named to memoryOf as sharers; see there.
    std::optional<std::int64_t> proportionalAmongKiB;
};
// The kernel's proportional set size divides each shared page among every process on the
// machine that maps it, so it falls whenever unrelated programs using the same libraries run
// and rises when they end. With `sharers` (which should hold `pid`), the page is divided only
// among the mappings of it in those processes as well, which stays the same from run to run;
// that needs the page frame numbers of /proc/<pid>/pagemap, which the kernel shows only to a
// process with CAP_SYS_ADMIN: without them it is left out.
Memory memoryOf(pid_t pid, const std::vector<pid_t>& sharers = {});

// The resident kibibytes of a process by what it maps, as /proc/<pid>/smaps names each
// mapping: a file's path, "[heap]", "[stack]", or "[anonymous]" for a mapping without a name
// (thread stacks, malloc's other arenas, the toolkit's own allocations).
std::map<std::string, std::int64_t> residentByMapping(pid_t pid);

// A process and all its descendants, as far as they can be read.
std::vector<pid_t> processTree(pid_t root);

struct ProcessorTime {
    // utime + stime of /proc/<pid>/stat: whole clock ticks, so steps of 10 ms at the usual
    // 100 ticks a second.
    std::int64_t tickNanoseconds = 0;
    // The process's CPU-time clock (clock_getcpuclockid), counted to the nanosecond.
    std::int64_t nanoseconds = 0;
};
ProcessorTime processorTimeOf(pid_t pid);

// One thread's name, how often it went to sleep (its voluntary context switches: each
// sleep so far has ended in a wake-up) and its processor time.
struct ThreadActivity {
    pid_t id = 0;
    std::string name;
    std::int64_t sleeps = 0;
    std::int64_t nanoseconds = 0;
};
std::vector<ThreadActivity> threadsOf(pid_t pid);

// Waits until the process spends next to nothing for a while (under 2 ms of processor time
// in 200 ms); false when it has not by the deadline.
bool settled(pid_t pid, std::chrono::steady_clock::duration patience);

// The load average over the last minute and the number of processors.
std::string systemLoad();

}  // namespace quillary::bench
