#pragma once

#include "platform/tasks/MainExecutor.h"

namespace quillary::ui {

// Drives the program's main queue from the Qt event loop: every post to the queue queues one
// call on the Qt loop that runs what is waiting. The main thread's run loop, through which
// the desktop's observers deliver, is performed by the same queue. Nothing polls: with
// nothing posted the loop sleeps. Make it on the main thread, after the application object,
// and keep it while the loop runs; it removes its wake-up handler when destroyed.
class EventLoopBridge {
public:
    explicit EventLoopBridge(platform::MainExecutor& executor = platform::MainExecutor::shared());
    ~EventLoopBridge();
    EventLoopBridge(const EventLoopBridge&) = delete;
    EventLoopBridge& operator=(const EventLoopBridge&) = delete;

private:
    platform::MainExecutor& executor_;
};

}  // namespace quillary::ui
