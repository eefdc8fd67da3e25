#include <algorithm>

#include "FakeAXObserver.h"
#include "platform/accessibility/fake/FakeAccessibility.h"

namespace platform {

AXResult<std::shared_ptr<AXObserver>> FakeAccessibility::createObserver(
    pid_t pid, AXObserver::Callback callback) {
    return makeObserver(pid, std::move(callback), {});
}

AXResult<std::shared_ptr<AXObserver>> FakeAccessibility::createObserverWithInfo(
    pid_t pid, AXObserver::InfoCallback callback) {
    return makeObserver(pid, {}, std::move(callback));
}

AXResult<std::shared_ptr<AXObserver>> FakeAccessibility::makeObserver(
    pid_t pid, AXObserver::Callback callback, AXObserver::InfoCallback infoCallback) {
    std::lock_guard lock{mutex_};
    std::optional<std::uint64_t> app;
    if (auto it = applications_.find(pid); it != applications_.end()) app = it->second;
    log(FakeAXOperation::createObserver, app);
    if (const Injection* injection = findInjection(FakeAXOperation::createObserver, app, nullptr)) {
        return {injection->error, std::nullopt};
    }
    if (pid <= 0) return {AXError::illegalArgument, std::nullopt};
    if (!running_.count(pid)) return {AXError::invalidUIElement, std::nullopt};
    auto self = std::static_pointer_cast<FakeAccessibility>(shared_from_this());
    std::shared_ptr<AXObserver> observer =
        FakeAXObserver::make(self, pid, std::move(callback), std::move(infoCallback));
    return {AXError::success, std::move(observer)};
}

AXError FakeAccessibility::addRegistration(FakeAXObserver& observer, const AXElementRef& ref,
                                           const std::string& notification,
                                           AXObserver::Refcon refcon) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::addNotification, ref, notification)) {
        return answer->error;
    }
    const Element& target = element(ref);
    if (target.pid != observer.pid()) return AXError::illegalArgument;
    if (target.notifications && !target.notifications->count(notification)) {
        return AXError::notificationUnsupported;
    }
    std::erase_if(registrations_, [](const Registration& r) { return r.observer.expired(); });
    for (const Registration& r : registrations_) {
        if (r.observer.lock().get() == &observer && r.element == ref.id() &&
            r.notification == notification) {
            return AXError::notificationAlreadyRegistered;
        }
    }
    registrations_.push_back(
        {observer.shared_from_this(), ref.id(), notification, std::move(refcon)});
    return AXError::success;
}

AXError FakeAccessibility::removeRegistration(FakeAXObserver& observer, const AXElementRef& ref,
                                              const std::string& notification) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::removeNotification, ref, notification)) {
        return answer->error;
    }
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& r) {
        return r.observer.lock().get() == &observer && r.element == ref.id() &&
               r.notification == notification;
    });
    if (it == registrations_.end()) return AXError::notificationNotRegistered;
    registrations_.erase(it);
    return AXError::success;
}

std::size_t FakeAccessibility::post(const AXElementRef& ref, const std::string& notification,
                                    std::optional<AXObject::Dictionary> info) {
    std::vector<std::pair<std::shared_ptr<FakeAXObserver>, FakeAXObserver::Delivery>> deliveries;
    {
        std::lock_guard lock{mutex_};
        std::optional<std::uint64_t> app;
        if (auto it = elements_.find(ref.id()); it != elements_.end()) {
            if (auto a = applications_.find(it->second.pid); a != applications_.end()) {
                app = a->second;
            }
        }
        for (const Registration& r : registrations_) {
            if (r.notification != notification) continue;
            if (r.element != ref.id() && r.element != app) continue;
            if (auto observer = r.observer.lock()) {
                deliveries.push_back({std::move(observer), {ref, notification, info, r.refcon}});
            }
        }
    }
    // Signalling wakes run loops, whose handlers may call back into the fake.
    for (auto& [observer, delivery] : deliveries) observer->enqueue(std::move(delivery));
    return deliveries.size();
}

}  // namespace platform
