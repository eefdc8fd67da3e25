#pragma once

#include <memory>

#include "platform/accessibility/RunLoop.h"
#include "platform/tasks/MainExecutor.h"

namespace quillary::ui {

// Drives the program's main queue and the main thread's accessibility run loop from the Qt
// event loop: every post to the queue and every signalled run-loop source queues one call on
// the Qt loop that runs what is waiting. Nothing polls: with nothing posted or signalled the
// loop sleeps. Make it on the main thread, after the application object, and keep it while
// the loop runs; it removes its wake-up handlers when destroyed.
class EventLoopBridge {
public:
    explicit EventLoopBridge(platform::MainExecutor& executor = platform::MainExecutor::shared());
    ~EventLoopBridge();
    EventLoopBridge(const EventLoopBridge&) = delete;
    EventLoopBridge& operator=(const EventLoopBridge&) = delete;

private:
    platform::MainExecutor& executor_;
    std::shared_ptr<platform::RunLoop> runLoop_;
};

}  // namespace quillary::ui
