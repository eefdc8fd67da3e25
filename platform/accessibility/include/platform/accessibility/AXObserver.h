#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility/AXElementRef.h"
#include "platform/accessibility/AXError.h"
#include "platform/accessibility/AXObject.h"
#include "platform/tasks/RunLoop.h"

namespace platform {

// Receives the accessibility notifications of one process. Notifications registered
// with addNotification are delivered through the observer's run-loop source: each one
// calls the callback given at creation, on the thread whose run loop performs the source,
// for as long as the observer exists. Releasing the observer ends every registration.
class AXObserver {
public:
    // A value handed back untouched with every delivery of a registration; the observer
    // does not keep what it points to alive.
    using Refcon = std::weak_ptr<void>;
    using Callback = std::function<void(AXObserver& observer, const AXElementRef& element,
                                        const std::string& notification, const Refcon& refcon)>;
    // The same, with the information dictionary the notification carries, if any.
    using InfoCallback = std::function<void(
        AXObserver& observer, const AXElementRef& element, const std::string& notification,
        const std::optional<AXObject::Dictionary>& info, const Refcon& refcon)>;

    virtual ~AXObserver() = default;

    // Registers for a notification about an element of the observed process. Answers
    // notificationAlreadyRegistered for a registration that exists,
    // notificationUnsupported for a notification the element never sends, and
    // invalidUIElement for an element that no longer exists.
    virtual AXError addNotification(const AXElementRef& element, const std::string& notification,
                                    Refcon refcon) = 0;
    // Answers notificationNotRegistered for a registration that does not exist.
    virtual AXError removeNotification(const AXElementRef& element,
                                       const std::string& notification) = 0;

    // The source that delivers this observer's notifications once it is in a run loop.
    virtual std::shared_ptr<RunLoopSource> runLoopSource() const = 0;
};

}  // namespace platform
