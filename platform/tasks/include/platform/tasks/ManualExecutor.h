#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/tasks/Executor.h"

namespace platform {

// A first-in, first-out queue of jobs that runs only when its owner says so: tests use it to
// step tasks deterministically, and the main executor builds its run loop on it. Posting is
// safe from any thread; running happens on whichever thread calls the run functions (one at a
// time).
class ManualExecutor : public Executor {
public:
    ManualExecutor() = default;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;
    // Jobs still queued are dropped unrun.
    ~ManualExecutor() override = default;

    // Runs the oldest queued job; false when there was none.
    bool runOne();
    // Runs the jobs that are queued at the moment of the call (not those they post); the
    // number run. Leaves room between batches for whoever drives the loop.
    std::size_t runPending();
    // Runs jobs until the queue is empty, including the jobs that running ones post.
    std::size_t runUntilIdle();

    std::size_t pendingCount() const;

protected:
    void enqueue(Job job, TaskPriority priority) override;
    // Called after every post, outside the lock, on the posting thread.
    virtual void didPost() {}

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Job> queue_;
};

}  // namespace platform
