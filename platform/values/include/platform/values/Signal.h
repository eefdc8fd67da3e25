#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/values/Cancellable.h"

namespace platform {

// A publisher without a value store: emit() calls every connected slot, synchronously, on the
// calling thread, in the order of connection. Connecting, cancelling and emitting may happen on
// any thread and from inside a slot. Each emit calls the slots connected when it started,
// except those cancelled before their turn; a slot cancelled while it runs on another thread
// finishes that call (cancel does not wait for it).
template <class... Args>
class Signal {
public:
    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Cancellable connect(std::function<void(Args...)> slot) {
        auto entry = std::make_shared<Slot>(std::move(slot));
        {
            std::lock_guard lock(state_->mutex);
            state_->slots.push_back(entry);
        }
        return Cancellable([weakState = std::weak_ptr<State>(state_), weakEntry =
                                std::weak_ptr<Slot>(entry)] {
            auto state = weakState.lock();
            auto entry = weakEntry.lock();
            if (!state || !entry) {
                return;
            }
            std::lock_guard lock(state->mutex);
            entry->connected.store(false, std::memory_order_release);
            std::erase(state->slots, entry);
        });
    }

    void emit(Args... args) const {
        std::vector<std::shared_ptr<Slot>> snapshot;
        {
            std::lock_guard lock(state_->mutex);
            snapshot = state_->slots;
        }
        for (const auto& slot : snapshot) {
            if (slot->isConnected()) {
                slot->function(args...);
            }
        }
    }

    std::size_t connectionCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->slots.size();
    }

private:
    struct Slot {
        explicit Slot(std::function<void(Args...)> f) : function(std::move(f)) {}
        bool isConnected() const { return connected.load(std::memory_order_acquire); }
        // The snapshot of an emit owns the function, so a cancel during that emit never leaves
        // it dangling.
        const std::function<void(Args...)> function;
        std::atomic<bool> connected{true};
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Slot>> slots;
    };

    std::shared_ptr<State> state_;
};

}  // namespace platform
