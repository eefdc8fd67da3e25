#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <thread>

#include "platform/x11/X11Connection.h"

namespace platform::xdg {

// Watches processes for their end through process file descriptors and tells of an end on the
// connection's own thread: as a client message that it sends to the connection's own window,
// which the connection's dispatcher then delivers like any other event. A thread of its own
// waits on the descriptors. Everything but that thread belongs to the connection's thread.
class ProcessEndWatcher {
public:
    enum class Watch {
        // Its end will be told.
        watching,
        // It had already ended.
        ended,
        // The kernel cannot watch it (no process file descriptors): its end is not told.
        unwatchable,
    };

    explicit ProcessEndWatcher(std::shared_ptr<X11Connection> connection);
    ~ProcessEndWatcher();
    ProcessEndWatcher(const ProcessEndWatcher&) = delete;
    ProcessEndWatcher& operator=(const ProcessEndWatcher&) = delete;

    // Starts watching the process; watching a watched one again changes nothing.
    Watch watch(pid_t pid);
    // Whether the process is watched and has ended.
    bool hasEnded(pid_t pid) const;
    // Whether the process is watched (and its end will be or was told).
    bool isWatched(pid_t pid) const { return descriptors_.count(pid) != 0; }
    void forget(pid_t pid);
    // Whether the event is the message of an end.
    bool isEndMessage(const xcb_generic_event_t& event) const;

private:
    void run();

    std::shared_ptr<X11Connection> connection_;
    xcb_atom_t message_ = XCB_NONE;
    int epoll_ = -1;
    int stop_ = -1;  // an eventfd that ends the thread
    std::map<pid_t, int> descriptors_;
    std::thread thread_;
};

}  // namespace platform::xdg
