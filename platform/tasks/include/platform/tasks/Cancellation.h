#pragma once

#include <stop_token>
#include <utility>

#include "platform/tasks/Task.h"
#include "platform/tasks/TaskContext.h"
#include "platform/tasks/TaskErrors.h"

namespace platform {

// Throws CancellationError when the current task's cancellation has been requested.
void checkCancellation();

// Runs `operation` as part of the current task with `onCancel` registered for the task's
// cancellation: when cancellation was requested before, `onCancel` runs at once, before the
// operation starts; otherwise it runs on the thread that requests the cancellation, if that
// happens before the operation ends. It must be safe to run on any thread and must not wait
// for the operation.
template <class T, class OnCancel>
Task<T> withCancellationHandler(Task<T> operation, OnCancel onCancel) {
    std::stop_callback<OnCancel> handler{currentStopToken(), std::move(onCancel)};
    co_return co_await std::move(operation);
}

}  // namespace platform
