#pragma once

#include <mutex>
#include <optional>

#include "platform/tasks/Continuation.h"

namespace platform::testing {

// A one-shot barrier for tests: tasks that wait before open() resume once it is called, later
// waits pass at once. Lets a test decide the order in which tasks go on.
class Gate {
public:
    auto wait() {
        return withContinuation<void>([this](Continuation<void> continuation) {
            std::unique_lock lock{mutex_};
            if (open_) {
                lock.unlock();
                continuation.resume();
                return;
            }
            waiters_.push_back(std::move(continuation));
        });
    }

    void open() {
        std::vector<Continuation<void>> waiters;
        {
            std::lock_guard guard{mutex_};
            open_ = true;
            waiters.swap(waiters_);
        }
        for (auto& waiter : waiters) waiter.resume();
    }

    std::size_t waiting() const {
        std::lock_guard guard{mutex_};
        return waiters_.size();
    }

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    std::vector<Continuation<void>> waiters_;
};

}  // namespace platform::testing
