#pragma once

#include <sys/types.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/accessibility/AXObserver.h"

namespace platform {

// The observer every backend hands out: registrations live in the backend, which queues
// deliveries here as notifications arise; the run-loop source hands them to the callback, one
// per signal, so the run loop sees a callback take the source out before the next delivery.
//
// Backend provides addRegistration(observer, element, notification, refcon) and
// removeRegistration(observer, element, notification), answering the codes AXObserver lists.
template <class Backend>
class QueuedAXObserver final : public AXObserver,
                               public std::enable_shared_from_this<QueuedAXObserver<Backend>> {
public:
    struct Delivery {
        AXElementRef element;
        std::string notification;
        std::optional<AXObject::Dictionary> info;
        Refcon refcon;
    };

    static std::shared_ptr<QueuedAXObserver> make(const std::shared_ptr<Backend>& backend,
                                                  pid_t pid, Callback callback,
                                                  InfoCallback infoCallback) {
        std::shared_ptr<QueuedAXObserver> observer{
            new QueuedAXObserver{backend, pid, std::move(callback), std::move(infoCallback)}};
        std::weak_ptr<QueuedAXObserver> weak = observer;
        observer->source_ = std::make_shared<RunLoopSource>([weak] {
            if (auto self = weak.lock()) self->deliverOne();
        });
        return observer;
    }

    AXError addNotification(const AXElementRef& element, const std::string& notification,
                            Refcon refcon) override {
        auto backend = backend_.lock();
        if (!backend) return AXError::invalidUIElementObserver;
        return backend->addRegistration(*this, element, notification, std::move(refcon));
    }

    AXError removeNotification(const AXElementRef& element,
                               const std::string& notification) override {
        auto backend = backend_.lock();
        if (!backend) return AXError::invalidUIElementObserver;
        return backend->removeRegistration(*this, element, notification);
    }

    std::shared_ptr<RunLoopSource> runLoopSource() const override { return source_; }

    pid_t pid() const { return pid_; }

    // Called by the backend, from any thread.
    void enqueue(Delivery delivery) {
        {
            std::lock_guard lock{mutex_};
            pending_.push_back(std::move(delivery));
        }
        source_->signal();
    }

private:
    QueuedAXObserver(const std::shared_ptr<Backend>& backend, pid_t pid, Callback callback,
                     InfoCallback infoCallback)
        : backend_(backend),
          pid_(pid),
          callback_(std::move(callback)),
          infoCallback_(std::move(infoCallback)) {}

    void deliverOne() {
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

    std::weak_ptr<Backend> backend_;
    pid_t pid_;
    Callback callback_;
    InfoCallback infoCallback_;
    std::shared_ptr<RunLoopSource> source_;
    std::mutex mutex_;
    std::deque<Delivery> pending_;
};

}  // namespace platform
