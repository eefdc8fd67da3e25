/*
 * The constructor opens an inotify descriptor and an eventfd and starts run on a thread. run
 * blocks in poll on both and calls onChange once per batch of events that names the file. The
 * destructor signals the eventfd, joins the thread and closes both descriptors. If setup fails, a
 * message is printed and no thread starts, so isWatching reports false.
 */
#include "DirectoryWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

DirectoryWatcher::DirectoryWatcher(const std::filesystem::path& directory, std::string fileName,
                                   std::function<void()> onChange)
    : fileName_(std::move(fileName)), onChange_(std::move(onChange)) {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || stop_ < 0 ||
        inotify_add_watch(inotify_, directory.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0) {
        std::printf("Changes to %s from outside will not be noticed: %s\n",
                    (directory / fileName_).c_str(), std::strerror(errno));
        std::fflush(stdout);
        return;
    }
    thread_ = std::thread([this] { run(); });
}

DirectoryWatcher::~DirectoryWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // The eventfd write makes poll in run return with the stop descriptor readable, so run
        // exits and the join below can finish.
        while (write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (inotify_ >= 0) {
        close(inotify_);
    }
    if (stop_ >= 0) {
        close(stop_);
    }
}

void DirectoryWatcher::run() {
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        bool relevant = false;
        // The inotify descriptor is nonblocking, so this loop drains every queued event until read
        // fails, and onChange then runs once for the whole batch.
        while (true) {
            const ssize_t length = read(inotify_, buffer, sizeof buffer);
            if (length <= 0) {
                break;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // A full queue loses events; read the file again to be sure.
                if ((event->mask & IN_Q_OVERFLOW) != 0 ||
                    (event->len > 0 && fileName_ == event->name)) {
                    relevant = true;
                }
                // Each record is a fixed header followed by len bytes of name, so the next one
                // starts that far on.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (relevant) {
            onChange_();
        }
    }
}

}  // namespace platform
