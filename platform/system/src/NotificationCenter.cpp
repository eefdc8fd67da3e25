/*
 * Delivers notifications by name to registered callbacks, optionally filtered by the posting
 * object. Observers live in a shared State guarded by a mutex. post copies the matching entries
 * under the lock and calls them after releasing it, so a callback may add or cancel observations.
 * The Cancellable returned by addObserver holds only weak pointers, so cancelling after the center
 * or the entry is gone does nothing.
 */
#include "platform/system/NotificationCenter.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

struct NotificationCenter::State {
    struct Observer {
        std::string name;
        const void* object;
        std::function<void(const Notification&)> function;
        // Cleared by cancellation under the mutex; post checks it before each call, so an observer
        // cancelled after being copied into a delivery list is skipped.
        std::atomic<bool> active{true};
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Deliberately never destroyed: objects that outlive static destruction may still cancel
    // their observations.
    static NotificationCenter* const center = new NotificationCenter();
    return *center;
}

Cancellable NotificationCenter::addObserver(std::string name, const void* object,
                                            std::function<void(const Notification&)> observer) {
    auto entry = std::make_shared<State::Observer>();
    entry->name = std::move(name);
    entry->object = object;
    entry->function = std::move(observer);
    {
        std::lock_guard lock(state_->mutex);
        state_->observers.push_back(entry);
    }
    return Cancellable([weakState = std::weak_ptr<State>(state_),
                        weakEntry = std::weak_ptr<State::Observer>(entry)] {
        auto state = weakState.lock();
        auto entry = weakEntry.lock();
        if (!state || !entry) {
            return;
        }
        std::lock_guard lock(state->mutex);
        entry->active.store(false, std::memory_order_release);
        std::erase(state->observers, entry);
    });
}

void NotificationCenter::post(const Notification& notification) const {
    std::vector<std::shared_ptr<State::Observer>> matching;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& observer : state_->observers) {
            if (observer->name == notification.name &&
                (observer->object == nullptr || observer->object == notification.object)) {
                matching.push_back(observer);
            }
        }
    }
    for (const auto& observer : matching) {
        if (observer->active.load(std::memory_order_acquire)) {
            observer->function(notification);
        }
    }
}

}  // namespace platform
