#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/tasks/MainExecutor.h"
#include "platform/tasks/Spawn.h"

namespace platform {

namespace detail {

// Blocks the calling thread until `state`'s task has ended. On the main thread the main
// executor keeps running meanwhile, so that work posted there, the task's own included, is
// not starved by the wait.
template <class T>
void blockUntilDone(const std::shared_ptr<TaskState<T>>& state) {
    if (MainExecutor::isMainThread()) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        if (!state->addWaiter([done] {
                *done = true;
                MainExecutor::shared().post([] {});
            })) {
            return;
        }
        MainExecutor::shared().runUntil([&] { return done->load(); });
        return;
    }
    struct Signal {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto signal = std::make_shared<Signal>();
    if (!state->addWaiter([signal] {
            std::lock_guard guard{signal->mutex};
            signal->done = true;
            signal->ended.notify_all();
        })) {
        return;
    }
    std::unique_lock lock{signal->mutex};
    signal->ended.wait(lock, [&] { return signal->done; });
}

}  // namespace detail

// Runs `task` as a new detached task on `executor` and blocks the calling thread until it has
// ended; returns its value or rethrows its exception. For main() and tests; never call it
// from inside a task or an executor's job.
template <class T>
T syncWait(Task<T> task, Executor& executor = ThreadPool::shared()) {
    auto handle = spawnDetached(std::move(task), {.executor = &executor});
    detail::blockUntilDone(handle.state());
    return handle.state()->outcome().get();
}

// Blocks until the handle's task has ended; a copy of its value, or its exception rethrown.
template <class T>
T syncWait(const JoinHandle<T>& handle) {
    detail::blockUntilDone(handle.state());
    return handle.state()->outcome().get();
}

template <detail::TaskOperation F>
auto syncWait(F operation, Executor& executor = ThreadPool::shared()) {
    return syncWait(detail::invokeOwned(std::move(operation)), executor);
}

}  // namespace platform
