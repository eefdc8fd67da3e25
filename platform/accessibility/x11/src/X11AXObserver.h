#pragma once

#include <sys/types.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/accessibility/AXObserver.h"

namespace platform::x11ax {

class X11AccessibilityBackend;

// The X11 backend's observer: registrations live in the backend, which queues deliveries
// here as X events arrive; the run-loop source hands them to the callback, one per
// signal, so the run loop sees a callback take the source out before the next delivery.
class X11AXObserver final : public AXObserver, public std::enable_shared_from_this<X11AXObserver> {
public:
    struct Delivery {
        AXElementRef element;
        std::string notification;
        Refcon refcon;
    };

    static std::shared_ptr<X11AXObserver> make(
        const std::shared_ptr<X11AccessibilityBackend>& backend, pid_t pid, Callback callback,
        InfoCallback infoCallback);

    AXError addNotification(const AXElementRef& element, const std::string& notification,
                            Refcon refcon) override;
    AXError removeNotification(const AXElementRef& element,
                               const std::string& notification) override;
    std::shared_ptr<RunLoopSource> runLoopSource() const override { return source_; }

    pid_t pid() const { return pid_; }
    void enqueue(Delivery delivery);

private:
    X11AXObserver(const std::shared_ptr<X11AccessibilityBackend>& backend, pid_t pid,
                  Callback callback, InfoCallback infoCallback);
    void deliverOne();

    std::weak_ptr<X11AccessibilityBackend> backend_;
    pid_t pid_;
    Callback callback_;
    InfoCallback infoCallback_;
    std::shared_ptr<RunLoopSource> source_;
    std::mutex mutex_;
    std::deque<Delivery> pending_;
};

}  // namespace platform::x11ax
