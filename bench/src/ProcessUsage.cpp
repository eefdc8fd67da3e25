/*
 * Reads another process's memory, processor time, threads and descendants from /proc, and the
 * machine's load. Most readers go through readText, which throws std::runtime_error when a file
 * cannot be opened, so a process that is gone fails the call. memoryOf takes the kernel's own
 * sizes from status and smaps_rollup. When given sharers, it also works out a proportional size of
 * its own: residentFrames reads each process's resident page frames through pagemap, and
 * proportionalAmong divides each page of the process among the mappings of that frame in the
 * sharers. Frames that are present but shown as zero, or a missing pagemap, make that figure
 * absent rather than wrong.
 */
#include "ProcessUsage.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace quillary::bench {
namespace {

// The whole file as one string; throws std::runtime_error when it cannot be opened.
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
        // The match must start the line and include the colon, so a key is never matched by a
        // longer key that begins with it; stoll skips the spaces and stops at the first non-digit,
        // so "VmRSS:   1234 kB" gives 1234.
        if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

std::filesystem::path processDirectory(pid_t pid) {
    return std::filesystem::path("/proc") / std::to_string(pid);
}

// Owns a read-only descriptor and closes it on destruction; it cannot be copied, so the descriptor
// is closed only once. A failed open leaves -1, which isOpen reports as false.
class FileDescriptor {
public:
    explicit FileDescriptor(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The 64-bit entries from entry `first` on, as many as could be read.
    std::vector<std::uint64_t> entries(std::uint64_t first, std::size_t count) const {
        std::vector<std::uint64_t> read(count);
        const ssize_t bytes = ::pread(fd_, read.data(), count * sizeof(std::uint64_t),
                                      static_cast<off_t>(first * sizeof(std::uint64_t)));
        // A short read keeps only the whole entries read, and a failed read keeps none: for
        // example, 20 bytes give 2 entries.
        read.resize(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(std::uint64_t) : 0);
        return read;
    }

private:
    int fd_;
};

// The page frame of each resident page of a process, once per mapping of it; empty when the
// process is gone, and all zero frames when the kernel hides them.
std::vector<std::uint64_t> residentFrames(pid_t pid) {
    // In a pagemap entry, bit 63 marks a page present in memory, and the low 55 bits hold its
    // frame number.
    constexpr std::uint64_t present = std::uint64_t{1} << 63;
    constexpr std::uint64_t frameMask = (std::uint64_t{1} << 55) - 1;
    // At most 65536 entries, or 512 KiB, are read per pread, however large the mapping.
    constexpr std::size_t chunk = 1 << 16;
    const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> frames;
    std::ifstream maps(processDirectory(pid) / "maps");
    const FileDescriptor pagemap(processDirectory(pid) / "pagemap");
    // Either file is unreadable when the process has gone, or when pagemap is not open to this
    // process; the caller then gets no frames.
    if (!maps || !pagemap.isOpen()) return frames;
    for (std::string line; std::getline(maps, line);) {
        std::uint64_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        range >> std::hex >> start >> dash >> end;
        // Skips any line that does not start with a hexadecimal "start-end" range.
        if (!range || dash != '-') continue;
        // A pagemap entry's index is the virtual page number. With 4096-byte pages, the mapping
        // 1000-5000 covers pages 1 to 4, so it is read as one chunk of 4 entries.
        for (std::uint64_t page = start / pageSize; page < end / pageSize; page += chunk) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end / pageSize - page));
            for (std::uint64_t entry : pagemap.entries(page, count)) {
                // Pages not present are left out. A frame mapped several times is pushed once for
                // each mapping.
                if (entry & present) frames.push_back(entry & frameMask);
            }
        }
    }
    return frames;
}

// Kibibytes of the pages of `pid`, each divided among its mappings in `sharers`; the shared
// zero page, which the kernel does not count as resident, is left out.
std::optional<std::int64_t> proportionalAmong(pid_t pid, const std::vector<pid_t>& sharers) {
    constexpr std::uint64_t zeroPageFlag = std::uint64_t{1} << 24;  // KPF_ZERO_PAGE
    const std::vector<std::uint64_t> own = residentFrames(pid);
    // If there are no frames, the process is gone. If every frame is zero, the kernel hid the
    // numbers. Either way no figure can be given.
    if (own.empty() || std::all_of(own.begin(), own.end(), [](auto f) { return f == 0; })) {
        return std::nullopt;
    }
    // For each frame of the process, the number of times it appears among the sharers' frames.
    // Frames that only other processes map are never added.
    std::unordered_map<std::uint64_t, int> mappings;
    for (std::uint64_t frame : own) mappings[frame] = 0;
    bool sharersIncludePid = false;
    for (pid_t sharer : sharers) {
        sharersIncludePid = sharersIncludePid || sharer == pid;
        // The process's own list is reused rather than read a second time.
        for (std::uint64_t frame : sharer == pid ? own : residentFrames(sharer)) {
            auto found = mappings.find(frame);
            if (found != mappings.end()) ++found->second;
        }
    }
    // The process's own mappings always count, even when it is not among the sharers.
    if (!sharersIncludePid) {
        for (std::uint64_t frame : own) ++mappings[frame];
    }
    // If kpageflags cannot be opened, no page is recognised as the zero page, and all pages are
    // counted.
    const FileDescriptor flags("/proc/kpageflags");
    const double pageKiB = static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;
    double kibibytes = 0;
    for (std::uint64_t frame : own) {
        if (flags.isOpen()) {
            const std::vector<std::uint64_t> entry = flags.entries(frame, 1);
            if (!entry.empty() && (entry.front() & zeroPageFlag)) continue;
        }
        // Each of the process's mappings of a frame adds an equal share. For example, with 4 KiB
        // pages, a frame the process maps twice and one sharer maps once has 3 mappings, so it
        // adds 2 × 4/3 ≈ 2.67 KiB.
        kibibytes += pageKiB / mappings[frame];
    }
    // Rounds to the nearest kibibyte.
    return static_cast<std::int64_t>(kibibytes + 0.5);
}

}  // namespace

// First maps every process on the machine from its parent to its children. Then it walks down from
// the root, so the list holds the root, its children, then their children. The root comes first
// even if it has already ended.
std::vector<pid_t> processTree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the numbered entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        try {
            // The parent is the second field after the command name in parentheses.
            const std::string stat = readText(entry.path() / "stat");
            // The text after ") " starts with the state field, followed by the parent's pid.
            std::istringstream rest(stat.substr(stat.rfind(')') + 2));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            children.emplace(parent, static_cast<pid_t>(std::stol(name)));
        } catch (const std::exception&) {
            // gone meanwhile
        }
    }
    std::vector<pid_t> tree{root};
    // The vector grows while it is walked, so each child added is itself searched in turn.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto child = first; child != last; ++child) tree.push_back(child->second);
    }
    return tree;
}

Memory memoryOf(pid_t pid, const std::vector<pid_t>& sharers) {
    // Throws std::runtime_error when the process is gone; a size missing from status reads as 0.
    const std::string status = readText(processDirectory(pid) / "status");
    Memory memory;
    memory.residentKiB = field(status, "VmRSS").value_or(0);
    memory.anonymousKiB = field(status, "RssAnon").value_or(0);
    memory.fileKiB = field(status, "RssFile").value_or(0);
    memory.sharedKiB = field(status, "RssShmem").value_or(0);
    try {
        // When smaps_rollup exists but has no Pss line, proportionalKiB stays empty.
        memory.proportionalKiB = field(readText(processDirectory(pid) / "smaps_rollup"), "Pss");
    } catch (const std::runtime_error&) {
        // Kernels before 4.14 have no rollup; the resident size is still known.
    }
    if (!sharers.empty()) memory.proportionalAmongKiB = proportionalAmong(pid, sharers);
    return memory;
}

// Adds each mapping's Rss under its name, so mappings with the same name, such as a library's
// several segments, are summed.
std::map<std::string, std::int64_t> residentByMapping(pid_t pid) {
    std::istringstream lines(readText(processDirectory(pid) / "smaps"));
    std::map<std::string, std::int64_t> resident;
    std::string mapping;
    for (std::string line; std::getline(lines, line);) {
        // A mapping's first line: range, permissions, offset, device, inode and maybe a name.
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode;
        fields >> range >> permissions >> offset >> device >> inode;
        // A header line is recognised by a range with a dash and an all-digit inode. Attribute
        // lines such as "Rss:" or "VmFlags:" fail this test.
        if (range.find('-') != std::string::npos && !inode.empty() &&
            inode.find_first_not_of("0123456789") == std::string::npos) {
            // The name is the rest of the line, so a path that contains spaces is kept whole.
            std::getline(fields >> std::ws, mapping);
            if (mapping.empty()) mapping = "[anonymous]";
        } else if (line.rfind("Rss:", 0) == 0) {
            resident[mapping] += std::stoll(line.substr(4));
        }
    }
    return resident;
}

ProcessorTime processorTimeOf(pid_t pid) {
    // The command name in parentheses may hold spaces; the fields count from its end.
    const std::string stat = readText(processDirectory(pid) / "stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string skipped;
    // Reads past fields 3 to 13, eleven in all, so the next two reads are utime and stime.
    for (int i = 3; i < 14; ++i) rest >> skipped;  // state ... cmajflt
    std::int64_t userTicks = 0, systemTicks = 0;
    rest >> userTicks >> systemTicks;
    ProcessorTime time;
    // For example, 250 ticks at 100 ticks a second give 2,500,000,000 ns.
    time.tickNanoseconds = (userTicks + systemTicks) * 1'000'000'000 / ::sysconf(_SC_CLK_TCK);

    clockid_t clock{};
    timespec spent{};
    // Either call failing, as it may for a process that has ended, leaves no nanosecond clock, and
    // that is an error.
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &spent) != 0) {
        throw std::runtime_error("no processor-time clock for process " + std::to_string(pid));
    }
    time.nanoseconds = std::int64_t{spent.tv_sec} * 1'000'000'000 + spent.tv_nsec;
    return time;
}

// Samples the process's CPU-time clock every 200 ms, and succeeds at the first interval in which
// it grew by less than 2 ms. Each interval is judged alone, so a single quiet interval is enough.
// A zero patience never samples and returns false.
bool settled(pid_t pid, std::chrono::steady_clock::duration patience) {
    constexpr auto interval = std::chrono::milliseconds(200);
    constexpr std::int64_t quietNanoseconds = 2'000'000;
    const auto end = std::chrono::steady_clock::now() + patience;
    std::int64_t before = processorTimeOf(pid).nanoseconds;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(interval);
        const std::int64_t now = processorTimeOf(pid).nanoseconds;
        if (now - before < quietNanoseconds) return true;
        before = now;
    }
    return false;
}

std::vector<ThreadActivity> threadsOf(pid_t pid) {
    std::vector<ThreadActivity> threads;
    // Listing the task directory of a process that has gone throws std::filesystem::error. Only
    // threads that end during the loop are skipped.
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

// For example, a loadavg starting "0.52" on eight processors gives "0.52 on 8 processors".
std::string systemLoad() {
    std::istringstream loads(readText("/proc/loadavg"));
    std::string lastMinute;
    loads >> lastMinute;
    return lastMinute + " on " + std::to_string(std::thread::hardware_concurrency()) +
           " processors";
}

}  // namespace quillary::bench
