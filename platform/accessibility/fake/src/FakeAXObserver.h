#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/accessibility/AXObserver.h"

namespace platform {

class FakeAccessibility;

// The fake's observer: registrations live in the fake, queued deliveries here. Its
// source performs one delivery per signal, so the run loop sees every removal of the
// source (by a callback, say) before the next delivery.
class FakeAXObserver final : public AXObserver,
                             public std::enable_shared_from_this<FakeAXObserver> {
public:
    struct Delivery {
        AXElementRef element;
        std::string notification;
        std::optional<AXObject::Dictionary> info;
        Refcon refcon;
    };

    static std::shared_ptr<FakeAXObserver> make(const std::shared_ptr<FakeAccessibility>& backend,
                                                pid_t pid, Callback callback,
                                                InfoCallback infoCallback);

    AXError addNotification(const AXElementRef& element, const std::string& notification,
                            Refcon refcon) override;
    AXError removeNotification(const AXElementRef& element,
                               const std::string& notification) override;
    std::shared_ptr<RunLoopSource> runLoopSource() const override { return source_; }

    pid_t pid() const { return pid_; }
    void enqueue(Delivery delivery);

private:
    FakeAXObserver(const std::shared_ptr<FakeAccessibility>& backend, pid_t pid, Callback callback,
                   InfoCallback infoCallback);
    void deliverOne();

    std::weak_ptr<FakeAccessibility> backend_;
    pid_t pid_;
    Callback callback_;
    InfoCallback infoCallback_;
    std::shared_ptr<RunLoopSource> source_;
    std::mutex mutex_;
    std::deque<Delivery> pending_;
};

}  // namespace platform
