#pragma once

#include <cstdint>

#include "platform/tasks/Job.h"

namespace platform {

// How urgent a task is. The thread pool runs queued work of a higher priority first; the main
// and manual executors keep strict arrival order and ignore it.
enum class TaskPriority : std::uint8_t {
    background = 9,
    low = 17,
    medium = 21,
    high = 25,
};

// Somewhere to run jobs. Every implementation is safe to post to from any thread, and never
// runs a job inside post(): the job always runs later, on the executor's own thread(s).
class Executor {
public:
    virtual ~Executor() = default;

    void post(Job job, TaskPriority priority = TaskPriority::medium) {
        enqueue(std::move(job), priority);
    }

protected:
    virtual void enqueue(Job job, TaskPriority priority) = 0;
};

}  // namespace platform
