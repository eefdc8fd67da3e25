#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <chrono>
#include <string>
#include <vector>

#include "ActivationTimer.h"
#include "EventWatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/TestInput.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Connection.h"

namespace quillary::bench {

// What a section of the benchmark kept in a file of its own is handed of the bench's display
// and of the Quillary running there: the program, its panel (hidden between sections), the
// client whose windows the panel lists, and where the report's lines go.
struct Stage {
    const e2e::PrivateDisplay& display;
    std::shared_ptr<platform::X11Connection> connection;
    EventWatch& watch;
    e2e::TestInput& input;
    ActivationTimer& timer;
    pid_t quillary;
    xcb_window_t panel;
    e2e::X11TestClient& listed;
    std::function<void(const std::string&)> line;
};

// Waits until the window manager lists every one of the windows; throws std::runtime_error
// naming `what` when it has not within the patience.
void waitUntilManaged(platform::X11Connection& connection, const std::vector<xcb_window_t>& windows,
                      std::chrono::steady_clock::duration patience, const std::string& what);

}  // namespace quillary::bench
