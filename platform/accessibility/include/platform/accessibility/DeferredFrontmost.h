#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/tasks/RunLoop.h"

namespace platform {

// A rule both desktops behind the accessibility interface keep: an application asked to come
// to the front ("AXFrontmost" set) waits for what the caller asks next. A raise ("AXRaise")
// of one of its windows brings it forward by itself: the two requests become one activation,
// of the raised window. On X11 two activations, the application's main window first, would
// leave a program that takes the focus itself (on the window manager's WM_TAKE_FOCUS, as Java
// does) on whichever window it answers last. Any other operation, or the end of the run loop's
// turn in which nothing followed, brings the application forward on its own first.
//
// The waiting request and the run-loop source that ends it with the turn; the backend asks
// it at the start of each operation. Owned by one backend and used on the thread that made it,
// whose run loop (RunLoop::current()) performs the turn's end.
class DeferredFrontmost {
public:
    // `atTurnEnd` runs on that run loop when a request is still waiting at the end of the
    // turn in which it was made; it carries out what take() gives.
    explicit DeferredFrontmost(std::function<void()> atTurnEnd);
    ~DeferredFrontmost();
    DeferredFrontmost(const DeferredFrontmost&) = delete;
    DeferredFrontmost& operator=(const DeferredFrontmost&) = delete;

    // Leaves the application's request waiting; one that waited before has been carried
    // out (take) at the start of the operation.
    void defer(pid_t application);
    // The waiting request, which no longer waits: the caller carries it out.
    std::optional<pid_t> take();
    // Whether the waiting request is the application's; it then no longer waits, the raise
    // of its window that the caller is about to make doing both.
    bool takeOver(pid_t application);

private:
    std::optional<pid_t> waiting_;
    std::shared_ptr<RunLoopSource> source_;
    std::weak_ptr<RunLoop> loop_;
};

}  // namespace platform
