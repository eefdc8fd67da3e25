#include "Lazarel/ProcessTermination.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// A watch in progress: the thread that waits and the descriptor that wakes it to stop.
class Watcher {
public:
    Watcher(std::shared_ptr<const FileDescriptor> process, std::function<void()> onEnded)
        : stop_(::eventfd(0, EFD_CLOEXEC)) {
        if (!stop_) {
            throw std::system_error(errno, std::generic_category(), "eventfd");
        }
        thread_ = std::thread(
            [process = std::move(process), stop = stop_.get(), onEnded = std::move(onEnded)] {
                pollfd descriptors[] = {{process->get(), POLLIN, 0}, {stop, POLLIN, 0}};
                if (!pollReadable(descriptors, 2, -1)) return;
                if (descriptors[1].revents != 0) return;
                if (descriptors[0].revents != 0) onEnded();
            });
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
        throw std::system_error(errno, std::generic_category(),
                                "cannot watch process " + std::to_string(pid));
    }
    return ProcessTermination(std::make_shared<Descriptor>(fd));
}

bool ProcessTermination::hasEnded() const {
    pollfd descriptor{descriptor_->get(), POLLIN, 0};
    return pollReadable(&descriptor, 1, 0) && descriptor.revents != 0;
}

platform::Cancellable ProcessTermination::subscribe(std::function<void()> onEnded) const {
    if (hasEnded()) {
        onEnded();
        return {};
    }
    // The watcher's thread still reports an end that happens after the check above.
    auto watcher = std::make_shared<Watcher>(descriptor_, std::move(onEnded));
    return platform::Cancellable([watcher] { watcher->stop(); });
}

}  // namespace lazarel
