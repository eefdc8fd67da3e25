#include "ProcessEndWatcher.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::xdg {

ProcessEndWatcher::ProcessEndWatcher(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
    message_ = connection_->atom("_QUILLARY_PROCESS_ENDED");
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || stop_ < 0) return;
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.u64 = 0;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_, &stop) != 0) return;
    thread_ = std::thread([this] { run(); });
}

ProcessEndWatcher::~ProcessEndWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    for (const auto& [pid, descriptor] : descriptors_) ::close(descriptor);
    if (stop_ >= 0) ::close(stop_);
    if (epoll_ >= 0) ::close(epoll_);
}

ProcessEndWatcher::Watch ProcessEndWatcher::watch(pid_t pid) {
    if (descriptors_.count(pid)) return Watch::watching;
    if (!thread_.joinable() || pid <= 0) return Watch::unwatchable;
    // Called through syscall(): not every C library declares pidfd_open.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
    if (descriptor < 0) return errno == ESRCH ? Watch::ended : Watch::unwatchable;
    epoll_event ready{};
    // Once: an ended process stays readable, and one message is enough.
    ready.events = EPOLLIN | EPOLLONESHOT;
    ready.data.u64 = static_cast<std::uint64_t>(pid);
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, descriptor, &ready) != 0) {
        ::close(descriptor);
        return Watch::unwatchable;
    }
    descriptors_[pid] = descriptor;
    return Watch::watching;
}

bool ProcessEndWatcher::hasEnded(pid_t pid) const {
    auto found = descriptors_.find(pid);
    if (found == descriptors_.end()) return false;
    pollfd ready{found->second, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

void ProcessEndWatcher::forget(pid_t pid) {
    auto found = descriptors_.find(pid);
    if (found == descriptors_.end()) return;
    // Closing the descriptor takes it out of the epoll set too.
    ::close(found->second);
    descriptors_.erase(found);
}

bool ProcessEndWatcher::isEndMessage(const xcb_generic_event_t& event) const {
    if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    return message.window == connection_->ownWindow() && message.type == message_;
}

void ProcessEndWatcher::run() {
    for (;;) {
        epoll_event ready[8];
        const int count = ::epoll_wait(epoll_, ready, 8, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bool ended = false;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.u64 == 0) return;
            ended = true;
        }
        if (!ended) continue;
        // xcb may be used from any thread; only the connection's own thread reads from it.
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = connection_->ownWindow();
        message.type = message_;
        xcb_send_event(connection_->xcb(), 0, connection_->ownWindow(), XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_->xcb());
    }
}

}  // namespace platform::xdg
