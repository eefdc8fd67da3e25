#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/DeferredFrontmost.h"

namespace platform {

// The operations of the accessibility interface, as the fake logs them and as failures
// are injected into them.
enum class FakeAXOperation {
    isProcessTrusted,
    systemWideElement,
    applicationElement,
    copyAttributeNames,
    copyAttributeValue,
    copyAttributeValues,
    attributeValueCount,
    isAttributeSettable,
    setAttributeValue,
    copyMultipleAttributeValues,
    copyParameterizedAttributeNames,
    copyParameterizedAttributeValue,
    copyActionNames,
    copyActionDescription,
    performAction,
    pid,
    copyElementAtPosition,
    setMessagingTimeout,
    createObserver,
    addNotification,
    removeNotification,
};

// One call the fake received.
struct FakeAXCall {
    FakeAXOperation operation;
    std::optional<std::uint64_t> element;  // the element's id, when the call names one
    std::string name;                      // attribute, action or notification, if any
};

class FakeAccessibility;
template <class Backend>
class QueuedAXObserver;
using FakeAXObserver = QueuedAXObserver<FakeAccessibility>;

// An in-memory accessibility desktop for tests: processes, element trees with attributes,
// settable flags, parameterized attributes and actions, failures injected per operation,
// element and name, a trust flag, notification registration and posting, and a log of
// every call made through the interface.
//
// Rules it keeps beyond those of the interface: an element of a process that is not
// running, or one destroyed, answers invalidUIElement to everything; the system-wide
// element belongs to process 0, which always runs; setting an attribute that is not
// settable answers attributeUnsupported; an unknown action answers actionUnsupported;
// observers exist only for running processes.
//
// Rules it shares with the real desktop (the contract tests hold both to them): a boolean
// attribute takes only a boolean (else illegalArgument); setting "AXMinimized" true posts
// "AXWindowMiniaturized" about the window; setting an application's "AXFrontmost" true
// leaves every other application in the back and answers cannotComplete for one without
// windows, while setting it false changes nothing;
// a window's own "AXRaise" brings it back from its icon, makes it its application's main
// window and the first of its "AXWindows", brings its application to the front, and posts
// "AXMainWindowChanged" about it when it was not the main window before. Each raise, and
// each application brought forward, activates a window as a window manager is asked to (the
// raised one; the application's main window, else its first), and the fake keeps the list of
// them; an application brought forward is frontmost at once, but its activation waits as
// DeferredFrontmost says: a raise of one of its windows next is its one activation.
class FakeAccessibility final : public Accessibility {
public:
    using ParameterizedHandler = std::function<AXResult<AXObject>(const AXObject& parameter)>;
    using ActionHandler = std::function<AXError()>;

    static std::shared_ptr<FakeAccessibility> make();
    ~FakeAccessibility() override;

    // Processes and elements. An application starts with "AXRole" "AXApplication", an
    // empty "AXWindows" and a settable "AXFrontmost" false. A window starts with "AXRole"
    // "AXWindow", "AXSubrole" "AXStandardWindow", its "AXTitle", "AXMain", "AXMinimized"
    // and "AXFullScreen" false (the last two settable), "AXParent" its application, and
    // the action "AXRaise"; it is appended to its application's "AXWindows".
    AXElementRef addApplication(pid_t pid);
    void terminate(pid_t pid);
    bool isRunning(pid_t pid) const;
    AXElementRef addWindow(pid_t pid, const std::string& title);
    AXElementRef addElement(pid_t pid);
    // Gives the window the buttons a window manager frames it with: "AXCloseButton",
    // "AXMinimizeButton", "AXZoomButton" and "AXFullScreenButton", each with "AXRole"
    // "AXButton", its name as "AXSubrole", "AXEnabled" true, the window as "AXParent" and
    // the action "AXPress". Closing destroys the window and posts "AXUIElementDestroyed";
    // minimising sets "AXMinimized" as setting it does; full screen toggles "AXFullScreen";
    // zooming changes nothing the interface reads. A window whose client cannot be asked to
    // close it (not `closable`) has a close button whose "AXEnabled" is false, and pressing
    // it answers cannotComplete and closes nothing: a client is never ended to close a window.
    void addWindowButtons(const AXElementRef& window, bool closable = true);
    // The element, and every element whose "AXParent" it is, answers invalidUIElement from
    // now on and leaves its application's "AXWindows".
    void destroyElement(const AXElementRef& element);

    // Attributes: no value stands for an attribute that exists without a value (noValue).
    void setAttribute(const AXElementRef& element, const std::string& name,
                      std::optional<AXObject> value, bool settable = false);
    void removeAttribute(const AXElementRef& element, const std::string& name);
    std::optional<AXObject> attributeValue(const AXElementRef& element,
                                           const std::string& name) const;
    void setParameterizedAttribute(const AXElementRef& element, const std::string& name,
                                   ParameterizedHandler handler);
    void addAction(const AXElementRef& element, const std::string& name,
                   const std::string& description, ActionHandler handler = {});
    // Restricts the notifications the element sends; others answer notificationUnsupported.
    void setSupportedNotifications(const AXElementRef& element, std::set<std::string> names);
    float messagingTimeout(const AXElementRef& element) const;

    // Makes the operation answer this code (and value, for operations that return one)
    // for the element and name given, or for any when left out. The latest matching
    // injection wins. For copyMultipleAttributeValues an injection with a name fails that
    // one entry; one without a name fails the whole call.
    void injectResult(FakeAXOperation operation, AXError error, std::optional<AXObject> value,
                      std::optional<AXElementRef> element = {},
                      std::optional<std::string> name = {});
    void injectError(FakeAXOperation operation, AXError error,
                     std::optional<AXElementRef> element = {},
                     std::optional<std::string> name = {});
    void clearInjections();

    // The trust flag; every check asking for the prompt while not trusted is counted.
    void setTrusted(bool trusted);
    int promptCount() const;

    // Queues a notification about the element for every observer registered for it on
    // the element itself or on its application's element, and signals their sources.
    // Returns how many deliveries were queued.
    std::size_t post(const AXElementRef& element, const std::string& notification,
                     std::optional<AXObject::Dictionary> info = {});

    std::vector<FakeAXCall> calls() const;
    std::size_t callCount(FakeAXOperation operation) const;
    void clearCalls();

    // The windows activated so far, in order (an activation still waiting is made first).
    std::vector<AXElementRef> activations();
    void clearActivations();

    // The interface.
    bool isProcessTrusted(const AXObject::Dictionary& options) override;
    AXElementRef systemWideElement() override;
    AXElementRef applicationElement(pid_t pid) override;
    std::string describeElement(const AXElementRef& element) override;
    AXResult<AXObject> copyAttributeNames(const AXElementRef& element) override;
    AXResult<AXObject> copyAttributeValue(const AXElementRef& element,
                                          const std::string& attribute) override;
    AXResult<AXObject> copyAttributeValues(const AXElementRef& element,
                                           const std::string& attribute, std::int64_t index,
                                           std::int64_t maxCount) override;
    AXResult<std::int64_t> attributeValueCount(const AXElementRef& element,
                                               const std::string& attribute) override;
    AXResult<bool> isAttributeSettable(const AXElementRef& element,
                                       const std::string& attribute) override;
    AXError setAttributeValue(const AXElementRef& element, const std::string& attribute,
                              const AXObject& value) override;
    AXResult<AXObject> copyMultipleAttributeValues(
        const AXElementRef& element, const std::vector<std::string>& attributes) override;
    AXResult<AXObject> copyParameterizedAttributeNames(const AXElementRef& element) override;
    AXResult<AXObject> copyParameterizedAttributeValue(const AXElementRef& element,
                                                       const std::string& attribute,
                                                       const AXObject& parameter) override;
    AXResult<AXObject> copyActionNames(const AXElementRef& element) override;
    AXResult<AXObject> copyActionDescription(const AXElementRef& element,
                                             const std::string& action) override;
    AXError performAction(const AXElementRef& element, const std::string& action) override;
    AXResult<pid_t> pid(const AXElementRef& element) override;
    AXResult<AXElementRef> copyElementAtPosition(const AXElementRef& element, float x,
                                                 float y) override;
    AXError setMessagingTimeout(const AXElementRef& element, float seconds) override;
    AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t pid,
                                                         AXObserver::Callback callback) override;
    AXResult<std::shared_ptr<AXObserver>> createObserverWithInfo(
        pid_t pid, AXObserver::InfoCallback callback) override;

private:
    friend class QueuedAXObserver<FakeAccessibility>;

    FakeAccessibility() = default;

    struct Attribute {
        std::optional<AXObject> value;
        bool settable = false;
    };
    struct Action {
        std::string description;
        ActionHandler handler;
    };
    struct Element {
        pid_t pid = 0;
        bool destroyed = false;
        std::vector<std::pair<std::string, Attribute>> attributes;
        std::vector<std::pair<std::string, ParameterizedHandler>> parameterized;
        std::vector<std::pair<std::string, Action>> actions;
        std::optional<std::set<std::string>> notifications;
        float messagingTimeout = 0;
    };
    struct Injection {
        FakeAXOperation operation;
        AXError error;
        std::optional<AXObject> value;
        std::optional<std::uint64_t> element;
        std::optional<std::string> name;
    };
    struct Registration {
        std::weak_ptr<FakeAXObserver> observer;
        std::uint64_t element;
        std::string notification;
        AXObserver::Refcon refcon;
    };

    Element& element(const AXElementRef& ref);
    const Element& element(const AXElementRef& ref) const;
    std::uint64_t newElement(pid_t pid);
    std::uint64_t applicationElementId(pid_t pid);
    bool isAlive(const Element& element) const;
    static Attribute* findAttribute(Element& element, const std::string& name);
    const Injection* findInjection(FakeAXOperation operation, std::optional<std::uint64_t> element,
                                   const std::string* name) const;
    void log(FakeAXOperation operation, std::optional<std::uint64_t> element,
             std::string name = {});
    // Logs the call, then answers an injected result or invalidUIElement for a gone
    // element; nothing when the call goes ahead.
    std::optional<AXResult<AXObject>> gate(FakeAXOperation operation, const AXElementRef& ref,
                                           const std::string& name = {});
    AXError addRegistration(FakeAXObserver& observer, const AXElementRef& ref,
                            const std::string& notification, AXObserver::Refcon refcon);
    AXError removeRegistration(FakeAXObserver& observer, const AXElementRef& ref,
                               const std::string& notification);
    AXResult<std::shared_ptr<AXObserver>> makeObserver(pid_t pid, AXObserver::Callback callback,
                                                       AXObserver::InfoCallback infoCallback);
    // The window rules (FakeAccessibilityWindows.cpp). Each takes the lock itself and posts
    // its notification once it has let go of it; the element exists and is alive.
    AXError raise(const AXElementRef& window);
    AXError setMinimized(const AXElementRef& window, bool minimized);
    AXError bringForward(const AXElementRef& application);
    // The application's "AXWindows" and the attribute itself, when it holds a list.
    Attribute* windowList(pid_t pid);
    // Makes the application the only frontmost one, as a window manager does when it
    // activates one of its windows. Under the lock.
    void makeFrontmost(pid_t pid);
    // Makes the activation of an application brought forward that still waits. Under the
    // lock.
    void settleFrontmost();

    // Handlers given by tests may call back into the fake.
    mutable std::recursive_mutex mutex_;
    std::map<std::uint64_t, Element> elements_;
    std::map<pid_t, std::uint64_t> applications_;
    std::set<pid_t> running_;
    std::optional<std::uint64_t> systemWide_;
    std::uint64_t nextId_ = 1;
    std::vector<Injection> injections_;
    std::vector<Registration> registrations_;
    std::vector<FakeAXCall> calls_;
    bool trusted_ = false;
    int prompts_ = 0;
    std::vector<std::uint64_t> activations_;
    // Made by make(), on the thread whose run loop ends a waiting activation.
    std::unique_ptr<DeferredFrontmost> frontmost_;
};

}  // namespace platform
