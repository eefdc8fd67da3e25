#pragma once

#include <QSocketNotifier>
#include <memory>

#include "platform/x11/X11Connection.h"

namespace quillary::program {

// Delivers the X connection's events from the Qt event loop: when its socket has data, when
// the connection says that events wait in memory where the socket cannot announce them, and
// when such events are found there before the loop waits.
// Make it on the connection's thread and keep it while the loop runs.
class X11EventSource {
public:
    explicit X11EventSource(std::shared_ptr<platform::X11Connection> connection);
    ~X11EventSource();
    X11EventSource(const X11EventSource&) = delete;
    X11EventSource& operator=(const X11EventSource&) = delete;

private:
    std::shared_ptr<platform::X11Connection> connection_;
    QSocketNotifier notifier_;
};

}  // namespace quillary::program
