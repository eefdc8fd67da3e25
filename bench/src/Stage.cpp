/*
 * Polls the window manager's client list until every given window appears in it, or until the
 * patience runs out.
 */
#include "Stage.h"

#include <stdexcept>
#include <unordered_set>

#include "platform/x11/X11Windows.h"

namespace quillary::bench {

void waitUntilManaged(platform::X11Connection& connection, const std::vector<xcb_window_t>& windows,
                      std::chrono::steady_clock::duration patience, const std::string& what) {
    platform::X11Windows read{connection};
    const bool managed = connection.waitUntil(
        [&] {
            const std::vector<xcb_window_t> listed = read.clientList();
            // The list is read again on each poll and put into a set, so each window is checked in
            // constant time.
            const std::unordered_set<xcb_window_t> clients(listed.begin(), listed.end());
            for (xcb_window_t window : windows) {
                if (!clients.contains(window)) return false;
            }
            return true;
        },
        platform::X11Connection::Clock::now() + patience);
    // When the wait fails, the message names `what`.
    if (!managed) throw std::runtime_error("the window manager did not take " + what);
}

}  // namespace quillary::bench
