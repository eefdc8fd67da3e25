#pragma once

#include <atomic>
#include <coroutine>
#include <memory>
#include <stop_token>

#include "platform/tasks/Executor.h"

namespace platform {

// What a running task carries from one suspension to the next: where it runs, how urgent it
// is, and the source that cancels it. Coroutines awaited by the task share its context; a
// spawned task gets a new one.
struct TaskContext {
    TaskContext(Executor& executor, TaskPriority priority, std::stop_source stop = {})
        : executor(&executor), priority(priority), stop(std::move(stop)) {}

    std::atomic<Executor*> executor;
    const TaskPriority priority;
    const std::stop_source stop;
};

// The context of the task that the calling thread is running, or null outside any task.
std::shared_ptr<TaskContext> currentTaskContext();

// Whether cancellation of the current task has been requested; false outside any task.
bool isCancelled();
// The current task's priority; medium outside any task.
TaskPriority currentPriority();
// The token that reports the current task's cancellation; one that never stops outside any
// task.
std::stop_token currentStopToken();

namespace detail {

// Makes `context` the current one on this thread for the scope's lifetime.
class ContextScope {
public:
    explicit ContextScope(std::shared_ptr<TaskContext> context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    std::shared_ptr<TaskContext> previous_;
};

// Posts the resumption of `handle` to the context's executor at the context's priority; the
// coroutine then runs with `context` current. This is the only way a suspended task comes
// back: never inline on the thread that woke it, never under the waker's lock.
void scheduleResume(std::shared_ptr<TaskContext> context, std::coroutine_handle<> handle);

// The current context, failing loudly when the caller is not inside a task: suspending
// outside a task has nobody to resume.
std::shared_ptr<TaskContext> requireTaskContext();

}  // namespace detail
}  // namespace platform
