#include "Lazarel/ProcessTermination.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "FileDescriptor.h"

namespace lazarel {

class ProcessTermination::Descriptor : public FileDescriptor {
public:
    using FileDescriptor::FileDescriptor;
};

namespace {

// Called through syscall(): the C library's declaration of pidfd_open in <sys/pidfd.h> is not
// usable from C++ in every glibc that has it. The descriptor is opened close-on-exec.
int openProcessDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

// Waits for any of the descriptors to become readable, across interruptions; false when
// waiting failed for good.
bool pollReadable(pollfd* descriptors, nfds_t count, int timeoutMilliseconds) {
    for (;;) {
        const int ready = ::poll(descriptors, count, timeoutMilliseconds);
        if (ready >= 0) return true;
        if (errno != EINTR && errno != EAGAIN && errno != ENOMEM) return false;
    }
}

// How often a process known only by its identity is looked at.
constexpr int identityPollMilliseconds = 100;

// A watch in progress: the thread that waits and the descriptor that wakes it to stop. The
// thread's body gets that descriptor and returns when it is readable or the wait is over.
class Watcher {
public:
    explicit Watcher(std::function<void(int stop)> body) : stop_(::eventfd(0, EFD_CLOEXEC)) {
        if (!stop_) {
            throw std::system_error(errno, std::generic_category(), "eventfd");
        }
        thread_ = std::thread([stop = stop_.get(), body = std::move(body)] { body(stop); });
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher() { stop(); }

    void stop() {
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Cancelled from within onEnded: the thread is about to end by itself.
            thread_.detach();
            return;
        }
        const std::uint64_t one = 1;
        // The counter cannot overflow with one write, so the write cannot fail.
        [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }

private:
    FileDescriptor stop_;
    std::thread thread_;
};

}  // namespace

std::optional<ProcessTermination> ProcessTermination::watch(std::int32_t pid) {
    // Zero and negative ids name process groups or the caller, never one process.
    if (pid <= 0) return std::nullopt;
    const int fd = openProcessDescriptor(pid);
    if (fd < 0) {
        if (errno == ESRCH) return std::nullopt;
        // A kernel without process descriptors (or one that refuses one now) still shows the
        // process in /proc.
        const int reason = errno;
        if (std::optional<ProcessTermination> byIdentity = watchIdentity(pid)) return byIdentity;
        if (::kill(pid, 0) != 0 && errno == ESRCH) return std::nullopt;
        throw std::system_error(reason, std::generic_category(),
                                "cannot watch process " + std::to_string(pid));
    }
    return ProcessTermination(std::make_shared<Descriptor>(fd));
}

std::optional<ProcessTermination> ProcessTermination::watchIdentity(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    std::optional<Identity> identity = identityOf(pid);
    if (!identity) {
        // No entry: gone. A zombie has ended, and is watched as one that has.
        if (!std::filesystem::exists("/proc/" + std::to_string(pid))) return std::nullopt;
        return ProcessTermination(Identity{pid, 0});
    }
    return ProcessTermination(*identity);
}

std::optional<ProcessTermination::Identity> ProcessTermination::identityOf(std::int32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses, so the
    // fields are counted from the last ')'. The start time is field 22, the state field 3.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(end + 1));
    std::string state;
    fields >> state;
    if (state.empty() || state == "Z" || state == "X") return std::nullopt;
    std::string skipped;
    for (int field = 4; field < 22; ++field) fields >> skipped;
    unsigned long long startTime = 0;
    if (!(fields >> startTime)) return std::nullopt;
    return Identity{pid, startTime};
}

bool ProcessTermination::hasEnded() const {
    if (identity_) {
        const std::optional<Identity> now = identityOf(identity_->pid);
        return !now || identity_->startTime == 0 || now->startTime != identity_->startTime;
    }
    pollfd descriptor{descriptor_->get(), POLLIN, 0};
    return pollReadable(&descriptor, 1, 0) && descriptor.revents != 0;
}

platform::Cancellable ProcessTermination::subscribe(std::function<void()> onEnded) const {
    if (hasEnded()) {
        onEnded();
        return {};
    }
    // The watcher's thread still reports an end that happens after the check above.
    std::shared_ptr<Watcher> watcher;
    if (identity_) {
        watcher = std::make_shared<Watcher>(
            [termination = *this, onEnded = std::move(onEnded)](int stop) {
                pollfd stopping{stop, POLLIN, 0};
                for (;;) {
                    if (!pollReadable(&stopping, 1, identityPollMilliseconds)) return;
                    if (stopping.revents != 0) return;
                    if (termination.hasEnded()) {
                        onEnded();
                        return;
                    }
                }
            });
    } else {
        watcher = std::make_shared<Watcher>(
            [process = descriptor_, onEnded = std::move(onEnded)](int stop) {
                pollfd descriptors[] = {{process->get(), POLLIN, 0}, {stop, POLLIN, 0}};
                if (!pollReadable(descriptors, 2, -1)) return;
                if (descriptors[1].revents != 0) return;
                if (descriptors[0].revents != 0) onEnded();
            });
    }
    return platform::Cancellable([watcher] { watcher->stop(); });
}

}  // namespace lazarel
