#include "platform/tasks/ManualExecutor.h"

namespace platform {

void ManualExecutor::enqueue(Job job, TaskPriority) {
    {
        std::lock_guard guard{mutex_};
        queue_.push_back(std::move(job));
    }
    posted_.notify_all();
    didPost();
}

bool ManualExecutor::runOne() {
    Job job;
    {
        std::lock_guard guard{mutex_};
        if (queue_.empty()) return false;
        job = std::move(queue_.front());
        queue_.pop_front();
    }
    job();
    return true;
}

std::size_t ManualExecutor::runPending() {
    std::size_t count = 0;
    {
        std::lock_guard guard{mutex_};
        count = queue_.size();
    }
    std::size_t ran = 0;
    while (ran < count && runOne()) {
        ++ran;
    }
    return ran;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t ran = 0;
    while (runOne()) {
        ++ran;
    }
    return ran;
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard guard{mutex_};
    return queue_.size();
}

}  // namespace platform
