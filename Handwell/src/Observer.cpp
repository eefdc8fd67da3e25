#include "Handwell/Observer.h"

#include "Fatal.h"
#include "Handwell/Application.h"

namespace handwell {

Observer::Observer(std::shared_ptr<platform::Accessibility> accessibility,
                   std::shared_ptr<const platform::Workspace> workspace, pid_t pid,
                   Callback callback, CallbackWithInfo callbackWithInfo)
    : accessibility_(std::move(accessibility)),
      workspace_(std::move(workspace)),
      pid_(pid),
      callback_(std::move(callback)),
      callbackWithInfo_(std::move(callbackWithInfo)) {}

std::shared_ptr<Observer> Observer::make(std::shared_ptr<platform::Accessibility> accessibility,
                                         std::shared_ptr<const platform::Workspace> workspace,
                                         pid_t pid, Callback callback) {
    auto created = accessibility->createObserver(
        pid, [](platform::AXObserver&, const platform::AXElementRef& element,
                const std::string& notification, const platform::AXObserver::Refcon& refcon) {
            dispatchNotification(element, notification, refcon);
        });
    std::shared_ptr<Observer> observer{
        new Observer{std::move(accessibility), std::move(workspace), pid, std::move(callback), {}}};
    return finish(std::move(observer), std::move(created));
}

std::shared_ptr<Observer> Observer::makeWithInfo(
    std::shared_ptr<platform::Accessibility> accessibility,
    std::shared_ptr<const platform::Workspace> workspace, pid_t pid, CallbackWithInfo callback) {
    auto created = accessibility->createObserverWithInfo(
        pid, [](platform::AXObserver&, const platform::AXElementRef& element,
                const std::string& notification,
                const std::optional<platform::AXObject::Dictionary>& info,
                const platform::AXObserver::Refcon& refcon) {
            dispatchNotificationWithInfo(element, notification, info, refcon);
        });
    std::shared_ptr<Observer> observer{
        new Observer{std::move(accessibility), std::move(workspace), pid, {}, std::move(callback)}};
    return finish(std::move(observer), std::move(created));
}

std::shared_ptr<Observer> Observer::finish(
    std::shared_ptr<Observer> observer,
    platform::AXResult<std::shared_ptr<platform::AXObserver>> created) {
    if (!created.error.isSuccess()) throw created.error;
    if (!created.value || !*created.value) throw AXError{AXError::failure};
    observer->axObserver_ = std::move(*created.value);
    observer->start();
    return observer;
}

Observer::~Observer() { stop(); }

void Observer::addNotification(const UIElement::AXNotification& notification,
                               const UIElement& element) {
    AXError error =
        axObserver_->addNotification(element.element(), notification.rawValue, weak_from_this());
    if (error.isSuccess() || error == AXError::notificationAlreadyRegistered) return;
    throw error;
}

void Observer::removeNotification(const UIElement::AXNotification& notification,
                                  const UIElement& element) {
    AXError error = axObserver_->removeNotification(element.element(), notification.rawValue);
    if (error.isSuccess() || error == AXError::notificationNotRegistered) return;
    throw error;
}

void Observer::start() {
    std::shared_ptr<platform::RunLoop> current = platform::RunLoop::current();
    if (runLoop_ == current) return;
    stop();
    current->addSource(axObserver_->runLoopSource());
    runLoop_ = std::move(current);
}

void Observer::stop() {
    if (!runLoop_) return;
    runLoop_->removeSource(axObserver_->runLoopSource());
    runLoop_.reset();
}

std::shared_ptr<Application> Observer::application() {
    if (!application_) {
        application_ =
            std::make_shared<Application>(accessibility_->applicationElement(pid_), workspace_);
    }
    return application_;
}

std::shared_ptr<Observer> Observer::observerFor(const platform::AXObserver::Refcon& refcon) {
    // Holding the observer for the whole delivery lets its callback drop the last other
    // reference to it safely.
    std::shared_ptr<Observer> observer = std::static_pointer_cast<Observer>(refcon.lock());
    if (!observer) fatalError("userData should be an Handwell.Observer");
    return observer;
}

void Observer::dispatchNotification(const platform::AXElementRef& element,
                                    const std::string& notification,
                                    const platform::AXObserver::Refcon& refcon) {
    std::shared_ptr<Observer> observer = observerFor(refcon);
    auto wrapped = std::make_shared<UIElement>(element, observer->workspace_);
    if (observer->callback_) {
        observer->callback_(*observer, wrapped, UIElement::AXNotification{notification});
    }
}

void Observer::dispatchNotificationWithInfo(
    const platform::AXElementRef& element, const std::string& notification,
    const std::optional<platform::AXObject::Dictionary>& info,
    const platform::AXObserver::Refcon& refcon) {
    std::shared_ptr<Observer> observer = observerFor(refcon);
    auto wrapped = std::make_shared<UIElement>(element, observer->workspace_);
    if (observer->callbackWithInfo_) {
        observer->callbackWithInfo_(*observer, wrapped, UIElement::AXNotification{notification},
                                    info);
    }
}

}  // namespace handwell
