#pragma once

#include <chrono>
#include <functional>

#include "platform/x11/X11Connection.h"

namespace quillary::e2e {

// How long an end-to-end test waits for what it expects before it fails. It bounds a failing
// test only, so it is generous: on a loaded two-processor machine a window manager has been
// seen to take 12 s to manage 200 windows that it manages in 2 s on a quiet one.
inline constexpr std::chrono::seconds patience{60};

// Delivers the connection's events to its subscribers, then runs `between` (the other queues a
// test drives, if any), until the condition holds or `limit` has passed; true when it held.
// Tests wait for what the server shows, never for a fixed time: the limit only bounds a
// failing test.
bool dispatchUntil(platform::X11Connection& connection, const std::function<bool()>& condition,
                   platform::X11Connection::Clock::duration limit,
                   const std::function<void()>& between = {});

}  // namespace quillary::e2e
