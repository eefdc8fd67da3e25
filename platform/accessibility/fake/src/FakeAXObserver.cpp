#include "FakeAXObserver.h"

#include "platform/accessibility/fake/FakeAccessibility.h"

namespace platform {

std::shared_ptr<FakeAXObserver> FakeAXObserver::make(
    const std::shared_ptr<FakeAccessibility>& backend, pid_t pid, Callback callback,
    InfoCallback infoCallback) {
    std::shared_ptr<FakeAXObserver> observer{
        new FakeAXObserver{backend, pid, std::move(callback), std::move(infoCallback)}};
    std::weak_ptr<FakeAXObserver> weak = observer;
    observer->source_ = std::make_shared<RunLoopSource>([weak] {
        if (auto self = weak.lock()) self->deliverOne();
    });
    return observer;
}

FakeAXObserver::FakeAXObserver(const std::shared_ptr<FakeAccessibility>& backend, pid_t pid,
                               Callback callback, InfoCallback infoCallback)
    : backend_(backend),
      pid_(pid),
      callback_(std::move(callback)),
      infoCallback_(std::move(infoCallback)) {}

AXError FakeAXObserver::addNotification(const AXElementRef& element,
                                        const std::string& notification, Refcon refcon) {
    auto backend = backend_.lock();
    if (!backend) return AXError::invalidUIElementObserver;
    return backend->addRegistration(*this, element, notification, std::move(refcon));
}

AXError FakeAXObserver::removeNotification(const AXElementRef& element,
                                           const std::string& notification) {
    auto backend = backend_.lock();
    if (!backend) return AXError::invalidUIElementObserver;
    return backend->removeRegistration(*this, element, notification);
}

void FakeAXObserver::enqueue(Delivery delivery) {
    {
        std::lock_guard lock{mutex_};
        pending_.push_back(std::move(delivery));
    }
    source_->signal();
}

void FakeAXObserver::deliverOne() {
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
    if (infoCallback_) {
        infoCallback_(*this, delivery->element, delivery->notification, delivery->info,
                      delivery->refcon);
    } else if (callback_) {
        callback_(*this, delivery->element, delivery->notification, delivery->refcon);
    }
}

}  // namespace platform
