#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tasks/Executor.h"

namespace platform {

// A fixed set of worker threads sharing one queue per priority: a worker always takes the
// oldest job of the highest priority that has any. Jobs must not block a worker waiting for
// other pool work.
class ThreadPool final : public Executor {
public:
    explicit ThreadPool(std::size_t threadCount);
    // Runs what is still queued, then joins the workers. Destroyed from one of its own jobs
    // (exit() called in a job of the shared pool), it joins the others and leaves the calling
    // worker to end by itself.
    ~ThreadPool() override;

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The general executor where tasks run unless they are bound to another one: one worker
    // per processor, at least two. It lives until static destruction at exit.
    static ThreadPool& shared();

    std::size_t threadCount() const { return workers_.size(); }

protected:
    void enqueue(Job job, TaskPriority priority) override;

private:
    static constexpr std::size_t kLevels = 4;
    static std::size_t level(TaskPriority priority);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::array<std::deque<Job>, kLevels> queues_;  // highest priority first
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace platform
