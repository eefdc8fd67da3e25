/*
 * Finds, through /proc, the processes that run a given executable on a private display: the
 * executable link, the environment and the stat line of each are read. A process counts as on the
 * display when its environment holds the display's exact DISPLAY= and HOME= entries, and a found
 * process whose parent was found too is dropped. ProcessHandle wraps a process descriptor for
 * waiting on a process's end and signalling it without hitting a reused number;
 * DisplayProcessSweep uses it in its destructor to stop every such process still running.
 */
#include "e2e/DisplayProcesses.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quillary::e2e {
namespace {

// The environment file holds NUL-separated entries; an unreadable file (a process gone) gives an
// empty list, and the final NUL does not add an empty entry.
std::vector<std::string> environmentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

// The parent and the session of the process, from /proc; -1 for both when it is gone.
struct Lineage {
    pid_t parent = -1;
    pid_t session = -1;
};

// In "1234 (a b) S 1 1234 1234 ...", the fields after the last ')' read as state S, parent 1,
// group 1234, session 1234.
Lineage lineageOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The name in parentheses may hold spaces: the fields after it are counted from its end.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = -1, group = 0, session = -1;
    fields >> state >> parent >> group >> session;
    // An unparsable line gives -1 for both.
    if (!fields) return {};
    return {static_cast<pid_t>(parent), static_cast<pid_t>(session)};
}

bool runs(pid_t pid, const std::filesystem::path& executable) {
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return false;  // gone, a zombie, or not ours to read
    // equivalent compares the files themselves, so a different path to the same binary still
    // matches.
    return std::filesystem::equivalent(target, executable, error) && !error;
}

// A descriptor of the process: signals through it never reach a later process that
// happens to get the same number.
class ProcessHandle {
public:
    // fd_ is -1 when pidfd_open fails, with errno left for the caller to inspect.
    explicit ProcessHandle(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~ProcessHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool valid() const { return fd_ >= 0; }
    void signal(int number) const {
        ::syscall(SYS_pidfd_send_signal, fd_, number, nullptr, 0);
    }
    // True once the descriptor is readable, that is, the process has ended; false on timeout or on
    // any poll error other than EINTR, which retries with the time left.
    bool waitForEnd(std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd descriptor{fd_, POLLIN, 0};
            // A negative time left is clamped to 0, since poll would otherwise wait without end.
            const int ready = ::poll(&descriptor, 1, static_cast<int>(std::max<long>(left.count(), 0)));
            if (ready > 0) return true;
            if (ready == 0) return false;
            if (errno != EINTR) return false;
        }
    }

private:
    int fd_;
};

}  // namespace

std::vector<pid_t> processesOnDisplay(const PrivateDisplay& display,
                                      const std::filesystem::path& executable) {
    std::vector<std::string> wanted;
    // When the display's environment has neither entry, `wanted` is empty and every process
    // running the executable counts as on the display.
    for (const std::string& entry : display.environment()) {
        if (entry.starts_with("DISPLAY=") || entry.starts_with("HOME=")) wanted.push_back(entry);
    }
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names under /proc are processes.
        if (name.empty() || !std::all_of(name.begin(), name.end(),
                                             [](unsigned char c) { return std::isdigit(c); })) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (!runs(pid, executable)) continue;
        const std::vector<std::string> environment = environmentOf(pid);
        const bool onDisplay = std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
            return std::find(environment.begin(), environment.end(), w) != environment.end();
        });
        if (onDisplay) found.push_back(pid);
    }
    // A child of one of them still runs the executable between its fork and the program it
    // goes on to run (a library starting a helper, say): not another start of the program.
    std::vector<pid_t> started;
    // Example: with 100 and 200 found and 100 the parent of 200, only 100 is returned.
    std::copy_if(found.begin(), found.end(), std::back_inserter(started), [&](pid_t pid) {
        return std::find(found.begin(), found.end(), lineageOf(pid).parent) == found.end();
    });
    return started;
}

bool waitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
    ProcessHandle process{pid};
    // ESRCH from pidfd_open means the process is already gone and counts as ended; other failures
    // give false.
    if (!process.valid()) return errno == ESRCH;
    return process.waitForEnd(timeout);
}

// -1 when the process is gone.
pid_t sessionOf(pid_t pid) { return lineageOf(pid).session; }

DisplayProcessSweep::DisplayProcessSweep(const PrivateDisplay& display,
                                         std::vector<std::filesystem::path> executables)
    : display_(display), executables_(std::move(executables)) {}

// SIGCONT comes first so a stopped process acts on SIGTERM; one not ended within two seconds gets
// SIGKILL and is not waited for. A process gone before its handle is made is skipped.
DisplayProcessSweep::~DisplayProcessSweep() {
    for (const std::filesystem::path& executable : executables_) {
        for (pid_t pid : processesOnDisplay(display_, executable)) {
            ProcessHandle process{pid};
            if (!process.valid()) continue;
            process.signal(SIGCONT);
            process.signal(SIGTERM);
            if (!process.waitForEnd(std::chrono::seconds(2))) process.signal(SIGKILL);
        }
    }
}

}  // namespace quillary::e2e
