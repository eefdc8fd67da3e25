#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace platform {

// Ownership of a subscription: the subscription ends when cancel() is called or when the
// cancellable is destroyed, whichever comes first, and only once. Move-only. An empty
// cancellable (default-made or moved from) does nothing.
class Cancellable {
public:
    Cancellable() = default;
    explicit Cancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Cancellable(Cancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Cancellable& operator=(Cancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
    ~Cancellable() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) {
            cancel();
        }
    }

    // Hands the subscription to a bag that keeps it as long as the bag lives.
    void store(std::vector<Cancellable>& bag) && { bag.push_back(std::move(*this)); }

private:
    std::function<void()> cancel_;
};

// The subscriptions an owner keeps; they end when it is cleared or destroyed.
using CancellableBag = std::vector<Cancellable>;

}  // namespace platform
