#pragma once

#include <chrono>
#include <functional>

#include "platform/x11/X11Connection.h"

namespace quillary::e2e {

// Delivers the connection's events to its subscribers, then runs `between` (the other queues a
// test drives, if any), until the condition holds or `limit` has passed; true when it held.
// Tests wait for what the server shows, never for a fixed time: the limit only bounds a
// failing test.
bool dispatchUntil(platform::X11Connection& connection, const std::function<bool()>& condition,
                   platform::X11Connection::Clock::duration limit,
                   const std::function<void()>& between = {});

}  // namespace quillary::e2e
