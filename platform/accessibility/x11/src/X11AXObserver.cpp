#include "X11AXObserver.h"

#include "X11AccessibilityBackend.h"

namespace platform::x11ax {

std::shared_ptr<X11AXObserver> X11AXObserver::make(
    const std::shared_ptr<X11AccessibilityBackend>& backend, pid_t pid, Callback callback,
    InfoCallback infoCallback) {
    std::shared_ptr<X11AXObserver> observer{
        new X11AXObserver{backend, pid, std::move(callback), std::move(infoCallback)}};
    std::weak_ptr<X11AXObserver> weak = observer;
    observer->source_ = std::make_shared<RunLoopSource>([weak] {
        if (auto self = weak.lock()) self->deliverOne();
    });
    return observer;
}

X11AXObserver::X11AXObserver(const std::shared_ptr<X11AccessibilityBackend>& backend, pid_t pid,
                             Callback callback, InfoCallback infoCallback)
    : backend_(backend),
      pid_(pid),
      callback_(std::move(callback)),
      infoCallback_(std::move(infoCallback)) {}

AXError X11AXObserver::addNotification(const AXElementRef& element, const std::string& notification,
                                       Refcon refcon) {
    auto backend = backend_.lock();
    if (!backend) return AXError::invalidUIElementObserver;
    return backend->addRegistration(*this, element, notification, std::move(refcon));
}

AXError X11AXObserver::removeNotification(const AXElementRef& element,
                                          const std::string& notification) {
    auto backend = backend_.lock();
    if (!backend) return AXError::invalidUIElementObserver;
    return backend->removeRegistration(*this, element, notification);
}

void X11AXObserver::enqueue(Delivery delivery) {
    {
        std::lock_guard lock{mutex_};
        pending_.push_back(std::move(delivery));
    }
    source_->signal();
}

void X11AXObserver::deliverOne() {
    std::optional<Delivery> delivery;
    bool more = false;
    {
        std::lock_guard lock{mutex_};
        if (pending_.empty()) return;
        delivery = std::move(pending_.front());
        pending_.pop_front();
        more = !pending_.empty();
    }
    if (more) source_->signal();
    // X events carry nothing the information dictionary would hold.
    if (infoCallback_) {
        infoCallback_(*this, delivery->element, delivery->notification, std::nullopt,
                      delivery->refcon);
    } else if (callback_) {
        callback_(*this, delivery->element, delivery->notification, delivery->refcon);
    }
}

}  // namespace platform::x11ax
