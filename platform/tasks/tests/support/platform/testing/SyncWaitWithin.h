#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/Spawn.h"

namespace platform::testing {

// How long a test waits for something that should come at once, however loaded the machine.
inline constexpr std::chrono::seconds patience{10};

// A wait of a test that ran past its deadline; the test fails with its message.
class DeadlinePassed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// syncWait with a deadline: blocks until the handle's task has ended, for up to `limit`, and
// gives its value or rethrows its exception. On the main thread the main queue keeps running
// meanwhile. A task still running at the deadline is left running, and DeadlinePassed, naming
// `what`, is thrown.
template <class T>
T syncWaitWithin(const JoinHandle<T>& handle, std::string_view what,
                 std::chrono::milliseconds limit = patience) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    const bool onMain = MainExecutor::isMainThread();
    if (!handle.state()->addWaiter([done, onMain] {
            *done = true;
            if (onMain) MainExecutor::shared().post([] {});
        })) {
        *done = true;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!*done) {
        if (onMain && MainExecutor::shared().runPending() > 0) continue;
        if (std::chrono::steady_clock::now() >= deadline) {
            throw DeadlinePassed(std::string(what) + " did not end within " +
                                 std::to_string(limit.count()) + " ms");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return handle.state()->outcome().get();
}

// The same for a task, started detached on `executor`.
template <class T>
T syncWaitWithin(Task<T> task, std::string_view what, std::chrono::milliseconds limit = patience,
                 Executor& executor = ThreadPool::shared()) {
    return syncWaitWithin(spawnDetached(std::move(task), {.executor = &executor}), what, limit);
}

template <detail::TaskOperation F>
auto syncWaitWithin(F operation, std::string_view what,
                    std::chrono::milliseconds limit = patience) {
    return syncWaitWithin(detail::invokeOwned(std::move(operation)), what, limit);
}

}  // namespace platform::testing
