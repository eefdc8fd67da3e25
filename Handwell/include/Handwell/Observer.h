#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

#include "Handwell/UIElement.h"
#include "platform/accessibility/AXObserver.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/tasks/RunLoop.h"

namespace handwell {

class Application;

// Receives the accessibility notifications of one process and hands each to its owner's
// callback, on the thread whose run loop holds the observer's source: at creation the
// source joins the creating thread's run loop in the default mode, so the observer is live
// at once. The owner keeps the observer alive for as long as notifications should arrive;
// dropping it, even from inside its own callback, ends them.
class Observer : public std::enable_shared_from_this<Observer> {
public:
    using Callback =
        std::function<void(Observer& observer, const std::shared_ptr<UIElement>& element,
                           const UIElement::AXNotification& notification)>;
    using CallbackWithInfo =
        std::function<void(Observer& observer, const std::shared_ptr<UIElement>& element,
                           const UIElement::AXNotification& notification,
                           const std::optional<platform::AXObject::Dictionary>& info)>;

    // Raise the AXError of the platform's observer creation.
    static std::shared_ptr<Observer> make(std::shared_ptr<platform::Accessibility> accessibility,
                                          std::shared_ptr<const platform::Workspace> workspace,
                                          pid_t pid, Callback callback);
    static std::shared_ptr<Observer> makeWithInfo(
        std::shared_ptr<platform::Accessibility> accessibility,
        std::shared_ptr<const platform::Workspace> workspace, pid_t pid, CallbackWithInfo callback);

    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    pid_t pid() const { return pid_; }
    const std::shared_ptr<platform::AXObserver>& axObserver() const { return axObserver_; }

    // Registering twice is not an error; neither is removing what was never registered.
    // Every other failure is raised and leaves the observer as it was.
    void addNotification(const UIElement::AXNotification& notification, const UIElement& element);
    void removeNotification(const UIElement::AXNotification& notification,
                            const UIElement& element);

    // Puts the source into the calling thread's run loop (taking it out of any other
    // loop it was in), or takes it out of the loop it was put in. Registrations stay
    // while stopped; what arrives meanwhile is delivered after the next start.
    void start();
    void stop();

    // The application element of the observed process, made on first use.
    std::shared_ptr<Application> application();

private:
    Observer(std::shared_ptr<platform::Accessibility> accessibility,
             std::shared_ptr<const platform::Workspace> workspace, pid_t pid, Callback callback,
             CallbackWithInfo callbackWithInfo);
    static std::shared_ptr<Observer> finish(
        std::shared_ptr<Observer> observer,
        platform::AXResult<std::shared_ptr<platform::AXObserver>> created);
    static std::shared_ptr<Observer> observerFor(const platform::AXObserver::Refcon& refcon);
    static void dispatchNotification(const platform::AXElementRef& element,
                                     const std::string& notification,
                                     const platform::AXObserver::Refcon& refcon);
    static void dispatchNotificationWithInfo(
        const platform::AXElementRef& element, const std::string& notification,
        const std::optional<platform::AXObject::Dictionary>& info,
        const platform::AXObserver::Refcon& refcon);

    std::shared_ptr<platform::Accessibility> accessibility_;
    std::shared_ptr<const platform::Workspace> workspace_;
    pid_t pid_;
    std::shared_ptr<platform::AXObserver> axObserver_;
    Callback callback_;
    CallbackWithInfo callbackWithInfo_;
    std::shared_ptr<Application> application_;
    std::shared_ptr<platform::RunLoop> runLoop_;  // the loop holding the source, if any
};

}  // namespace handwell
