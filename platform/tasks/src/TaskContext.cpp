#include "platform/tasks/TaskContext.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Which task this thread is running: the context travels with the thread while a task's
// coroutines run on it, so that nested coroutines need not pass it along.
thread_local std::shared_ptr<TaskContext> tCurrent;

}  // namespace

std::shared_ptr<TaskContext> currentTaskContext() { return tCurrent; }

bool isCancelled() { return tCurrent && tCurrent->stop.stop_requested(); }

TaskPriority currentPriority() { return tCurrent ? tCurrent->priority : TaskPriority::medium; }

std::stop_token currentStopToken() {
    return tCurrent ? tCurrent->stop.get_token() : std::stop_token{};
}

namespace detail {

ContextScope::ContextScope(std::shared_ptr<TaskContext> context)
    : previous_(std::exchange(tCurrent, std::move(context))) {}

ContextScope::~ContextScope() { tCurrent = std::move(previous_); }

void scheduleResume(std::shared_ptr<TaskContext> context, std::coroutine_handle<> handle) {
    Executor* executor = context->executor.load();
    const TaskPriority priority = context->priority;
    executor->post(
        [context = std::move(context), handle] {
            ContextScope scope{context};
            handle.resume();
        },
        priority);
}

std::shared_ptr<TaskContext> requireTaskContext() {
    if (!tCurrent) {
        std::fputs("platform::tasks: a task suspended outside any task\n", stderr);
        std::abort();
    }
    return tCurrent;
}

}  // namespace detail
}  // namespace platform
