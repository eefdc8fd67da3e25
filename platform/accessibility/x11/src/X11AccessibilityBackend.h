#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ElementId.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/DeferredFrontmost.h"
#include "platform/accessibility/QueuedAXObserver.h"
#include "platform/values/Cancellable.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11PropertyCache.h"
#include "platform/x11/X11WindowActions.h"
#include "platform/x11/X11Windows.h"

namespace platform::x11ax {

class X11AccessibilityBackend;
using X11AXObserver = QueuedAXObserver<X11AccessibilityBackend>;

// The X11 accessibility backend. Its operations are spread over a few files by concern:
// the interface and its common rules here and in X11AccessibilityBackend.cpp, attribute
// reads in X11Attributes.cpp, the order of the windows on the screen in X11Stacking.cpp, the
// mapping of actions and settable attributes onto the window actions of platform/x11 in
// X11Actions.cpp, and the notifications that X events turn into in X11Notifications.cpp.
class X11AccessibilityBackend final : public Accessibility {
public:
    X11AccessibilityBackend(std::shared_ptr<X11Connection> connection,
                            X11WindowActions::UserTime userTime);
    ~X11AccessibilityBackend() override;
    // Subscribes to the connection's events and takes stock of the managed windows; called
    // once, right after construction, when the backend is held by a shared pointer.
    void start();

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
    std::vector<AXResult<AXObject>> copyMultipleAttributeValuesOfElements(
        const std::vector<AXElementRef>& elements,
        const std::vector<std::string>& attributes) override;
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

    // Registrations of the observers (X11Notifications.cpp).
    AXError addRegistration(X11AXObserver& observer, const AXElementRef& element,
                            const std::string& notification, AXObserver::Refcon refcon);
    AXError removeRegistration(X11AXObserver& observer, const AXElementRef& element,
                               const std::string& notification);

private:
    // --- common rules (X11AccessibilityBackend.cpp) ---
    // Runs an operation under the rules every operation keeps: only on the connection's
    // thread and with a working connection (else cannotComplete); what the backend remembers
    // of the windows is brought up to the server's state first (one round trip); an
    // application waiting to come forward comes forward first (DeferredFrontmost), unless
    // the operation decides that itself; a window that vanishes meanwhile makes the element
    // invalid; a broken connection cannot complete; any other protocol error is a failure.
    // Events that the operation's requests pulled in are handed to the dispatcher afterwards.
    // An operation that asks nothing of the server but what the backend remembers may go
    // without the round trip (Currency::asKnown).
    enum class Deferred { settledFirst, leftWaiting };
    enum class Currency { caughtUp, asKnown };
    template <class Result, class Body>
    Result guarded(Body&& body, Deferred deferred = Deferred::settledFirst,
                   Currency currency = Currency::caughtUp);
    static AXError codeFor(const X11Error& error);
    std::optional<ElementId> decode(const AXElementRef& element);
    AXElementRef ref(ElementId id) { return makeElementRef(id.raw()); }
    // Whether the element exists now: a running process, a managed window, a button of one.
    bool exists(ElementId id);
    // Whether the window manager lists the window, as the client list the cache holds says:
    // looked up in a set made once per change of that list, not searched for in it.
    bool isManaged(xcb_window_t window);
    static bool processRuns(pid_t pid);
    // Whether a process of the application runs (see ApplicationProcesses).
    bool applicationRuns(pid_t application);
    // The application that owns the window: its process's, or the one that process joined.
    std::optional<pid_t> applicationOf(xcb_window_t window);
    std::vector<std::optional<pid_t>> applicationsOf(const std::vector<xcb_window_t>& windows);
    AXResult<std::shared_ptr<AXObserver>> makeObserver(pid_t pid, AXObserver::Callback callback,
                                                       AXObserver::InfoCallback infoCallback);

    // --- attribute reads (X11Attributes.cpp) ---
    static std::vector<std::string> attributeNames(ElementKind kind);
    // Asks, all at once, for the window properties that reading these attributes of these
    // elements needs and that are not remembered.
    void prefetch(const std::vector<ElementId>& ids, const std::vector<std::string>& attributes);
    // copyMultipleAttributeValues of an element that exists.
    AXResult<AXObject> readMultiple(ElementId id, const std::vector<std::string>& attributes);
    static std::optional<bool> settable(ElementKind kind, const std::string& attribute);
    // The value, or the code that stands for its absence (noValue, attributeUnsupported).
    AXResult<AXObject> readAttribute(ElementId id, const std::string& attribute);
    AXResult<AXObject> readWindowAttribute(xcb_window_t window, const std::string& attribute);
    AXResult<AXObject> readApplicationAttribute(pid_t pid, const std::string& attribute);
    AXResult<AXObject> readButtonAttribute(ElementId id, const std::string& attribute);
    std::string subrole(xcb_window_t window);
    bool allows(xcb_window_t window, ElementKind button);
    // The managed windows of the application's processes, front to back.
    std::vector<xcb_window_t> windowsOf(pid_t pid);
    // While one lives, each application's windows are listed once, and the stacking read
    // once: for reads of many attributes at one moment, which would otherwise list them for
    // every window's "AXMain".
    struct WindowsOfMemo {
        explicit WindowsOfMemo(X11AccessibilityBackend& backend) : backend(backend) {
            backend.windowsOfMemo_.emplace();
            backend.stackingMemo_.emplace();
            backend.mainWindowMemo_.emplace();
        }
        ~WindowsOfMemo() {
            backend.windowsOfMemo_.reset();
            backend.stackingMemo_.reset();
            backend.mainWindowMemo_.reset();
        }
        X11AccessibilityBackend& backend;
    };
    // The window that counts as the application's main one: its active window when it has
    // the active one, else the one it had active last, else its topmost window that is
    // not minimised. Remembered while a WindowsOfMemo lives.
    std::optional<xcb_window_t> mainWindowOf(pid_t pid);
    std::optional<xcb_window_t> findMainWindowOf(pid_t pid);
    // Whether windowsOf(pid) lists the window.
    bool isWindowOf(xcb_window_t window, pid_t pid);
    bool isFrontmost(pid_t pid);

    // --- the order on the screen (X11Stacking.cpp) ---
    // The managed windows front to back: the active one first, then the others as
    // stackedFrontToBack has them.
    std::vector<xcb_window_t> clientsFrontToBack();
    // The managed windows front to back as stacked on the screen: the server's order of their
    // top-level windows (frames) where each has its own, shown; the window manager's stacking
    // list between the others and where it has them; then those it has not stacked yet, in
    // mapping order.
    std::vector<xcb_window_t> stackedFrontToBack();
    // Whether each window belongs to one desktop and another one is shown (a window gone
    // counts as shown nowhere).
    std::vector<bool> onOtherDesktops(const std::vector<xcb_window_t>& windows);
    // The root window's children, bottom to top.
    std::vector<xcb_window_t> rootChildren();
    // Each window's ancestor among the root's children (XCB_NONE for a window gone), given
    // those children with their heights; remembered while that ancestor is one of them.
    std::vector<xcb_window_t> topLevelsOf(
        const std::vector<xcb_window_t>& windows,
        const std::unordered_map<xcb_window_t, std::size_t>& rootChildren);

    // --- actions and settable attributes (X11Actions.cpp) ---
    // The actions an element of the kind offers, and what one of them is called.
    static std::vector<std::string> actionNames(ElementKind kind);
    static std::optional<std::string> actionDescription(ElementKind kind,
                                                        const std::string& action);
    AXError writeAttribute(ElementId id, const std::string& attribute, const AXObject& value);
    AXError act(ElementId id, const std::string& action);
    // The window whose activation brings the application forward: its main window, else
    // (all minimised) its frontmost one; none without windows.
    std::optional<xcb_window_t> activationTarget(pid_t pid);
    // Asks for the application's activation target to be activated, and goes on.
    void bringForward(pid_t pid);
    // Brings forward the application waiting to, if any; what fails of it is not the failure
    // of the operation that came next.
    void settleFrontmost();
    // Whether an application waits to come forward that owns the window about to be raised;
    // it no longer waits then.
    bool takesOverFrontmost(xcb_window_t window);

    // --- notifications (X11Notifications.cpp) ---
    // The window's buttons as its elements tell of them: which it has, and whether its close
    // button is enabled.
    struct ButtonsSeen {
        bool close = false;
        bool closeEnabled = false;
        bool minimize = false;
        bool zoom = false;
        friend bool operator==(const ButtonsSeen&, const ButtonsSeen&) = default;
    };
    struct TrackedWindow {
        // Its own process's, not its application's.
        std::optional<pid_t> pid;
        // A change of its title was announced and the title has not been read since: further
        // changes are that one's until it is.
        bool titleAnnounced = false;
        bool minimized = false;
        X11Rect frame;
        // Read only once a property they depend on changes: nothing is read for them as a
        // window is taken in.
        std::optional<ButtonsSeen> buttons;
        // What was read of it and holds until a change of the properties it was read from is
        // read off the connection (noteRead): its title, its type, its desktop. Listing an
        // application of thousands of windows then reads nothing of those that did not change.
        std::optional<std::string> title;
        std::optional<std::optional<X11WindowType>> type;
        std::optional<std::optional<std::uint32_t>> desktop;
    };
    struct Registration {
        std::weak_ptr<X11AXObserver> observer;
        std::string notification;
        AXObserver::Refcon refcon;
        // When it was made, among all: deliveries go in that order.
        std::uint64_t order = 0;
    };
    void handleEvent(const xcb_generic_event_t& event);
    // The tracked windows, by number: what is done to each of them goes in that order.
    std::vector<xcb_window_t> trackedWindows() const;
    // Forgets what is remembered of what the event says has changed, as the event is read
    // (before it is handled): a read made meanwhile reads it anew, as the property cache does.
    void noteRead(const xcb_generic_event_t& event);
    // What the cached reads give, for tracked windows from what they remember.
    std::string titleOf(xcb_window_t window);
    std::vector<std::optional<X11WindowType>> typesOf(const std::vector<xcb_window_t>& windows);
    void handlePropertyChange(xcb_window_t window, xcb_atom_t atom);
    void syncClientList(bool announce);
    void noteActiveWindow(bool announce);
    // Takes note of the window as it is, its frame as read already; false when it is gone.
    bool track(xcb_window_t window, const X11Rect& frame);
    void forget(xcb_window_t window, bool announce);
    void noteTitleChange(xcb_window_t window);
    void checkMinimized(xcb_window_t window);
    void checkMoved(xcb_window_t window);
    void checkButtons(xcb_window_t window);
    // The process joined an application: to that application, each of the process's windows
    // is created now. The window joined the client list before, announced to the process
    // alone, whose application the workspace may name only after us.
    void announceJoined(pid_t process);
    // Hands the notification about the window to every observer registered for it on the
    // window or on its application.
    void post(xcb_window_t window, const std::string& notification);

    std::shared_ptr<X11Connection> connection_;
    // The properties of the root and of the managed windows, kept current by their events.
    std::shared_ptr<X11PropertyCache> cache_;
    X11Windows windows_;
    X11WindowActions actions_;
    X11Subscription subscription_;
    Cancellable joins_;
    xcb_atom_t wmState_ = XCB_NONE;

    std::unordered_map<xcb_window_t, TrackedWindow> tracked_;
    // The client list as syncClientList last took it.
    std::vector<xcb_window_t> listed_;
    // The application's last active window, as the active-window changes reported it.
    std::map<pid_t, xcb_window_t> lastActive_;
    // By the element registered on (its number): a notification is looked up for its window
    // and its window's application, whatever the number of windows.
    std::unordered_map<std::uint64_t, std::vector<Registration>> registrations_;
    std::uint64_t registrationsMade_ = 0;
    // The client list the cache held, and as a set, while that is current; see isManaged.
    std::vector<xcb_window_t> managedList_;
    std::unordered_set<xcb_window_t> managed_;
    bool managedHolds_ = false;
    // See noteRead.
    X11Subscription readWatch_;
    std::optional<std::map<pid_t, std::vector<xcb_window_t>>> windowsOfMemo_;
    std::optional<std::optional<std::vector<xcb_window_t>>> stackingMemo_;
    std::optional<std::map<pid_t, std::optional<xcb_window_t>>> mainWindowMemo_;
    // The managed windows' top-level ancestors (their frames), as last found.
    std::map<xcb_window_t, xcb_window_t> topLevels_;
    // Made by start(), on the connection's thread, whose run loop ends its waiting.
    std::unique_ptr<DeferredFrontmost> frontmost_;
};

template <class Result>
Result failedWith(AXError error) {
    if constexpr (std::is_same_v<Result, AXError>) {
        return error;
    } else {
        return Result{error, std::nullopt};
    }
}

template <class Result, class Body>
Result X11AccessibilityBackend::guarded(Body&& body, Deferred deferred, Currency currency) {
    if (!connection_->isOwnerThread() || connection_->hasError() ||
        (currency == Currency::caughtUp && !connection_->catchUp())) {
        return failedWith<Result>(AXError::cannotComplete);
    }
    // What the operation asked without awaiting an answer (a selection of a window's events)
    // goes out with it.
    struct Collect {
        X11Connection& connection;
        ~Collect() {
            connection.flush();
            connection.collectQueuedEvents();
        }
    } collect{*connection_};
    try {
        if (deferred == Deferred::settledFirst) settleFrontmost();
        return body();
    } catch (const X11Error& error) {
        return failedWith<Result>(codeFor(error));
    }
}

}  // namespace platform::x11ax
