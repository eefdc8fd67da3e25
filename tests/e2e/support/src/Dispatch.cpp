#include "e2e/Dispatch.h"

#include <algorithm>

namespace quillary::e2e {

using namespace std::chrono_literals;
using Clock = platform::X11Connection::Clock;

bool dispatchUntil(platform::X11Connection& connection, const std::function<bool()>& condition,
                   Clock::duration limit, const std::function<void()>& between) {
    // Some changes come without an event of this connection's (another client's state, a
    // queue of the test's): a short step looks again even when the socket stays quiet.
    constexpr auto step = 20ms;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        connection.dispatchPending();
        if (between) between();
        if (condition()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        connection.waitForEvents(std::min(deadline, now + step));
    }
}

}  // namespace quillary::e2e
