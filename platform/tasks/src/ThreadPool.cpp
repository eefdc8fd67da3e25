#include "platform/tasks/ThreadPool.h"

#include <algorithm>
#include <thread>

namespace platform {

ThreadPool::ThreadPool(std::size_t threadCount) {
    workers_.reserve(threadCount);
    for (std::size_t i = 0; i < std::max<std::size_t>(threadCount, 1); ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

namespace {

// The pool whose worker the calling thread is, while that pool lives.
thread_local const ThreadPool* currentPool = nullptr;

}  // namespace

ThreadPool::~ThreadPool() {
    {
        std::lock_guard guard{mutex_};
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        // A job of this pool destroys it: by exit(), which destroys the shared pool among the
        // static objects on the calling thread, or by letting go of the pool's last owner. A
        // thread cannot join itself, so this one is left to end by itself; work() sees that
        // its pool has gone and touches nothing of it again.
        if (worker.get_id() == std::this_thread::get_id()) {
            currentPool = nullptr;
            worker.detach();
        } else {
            worker.join();
        }
    }
}

ThreadPool& ThreadPool::shared() {
    // The general executor is process-wide by nature: every task that names no executor runs
    // here. Function-local so that it is built on first use and joined at exit.
    static ThreadPool pool{std::max(2u, std::thread::hardware_concurrency())};
    return pool;
}

std::size_t ThreadPool::level(TaskPriority priority) {
    if (priority >= TaskPriority::high) return 0;
    if (priority >= TaskPriority::medium) return 1;
    if (priority >= TaskPriority::low) return 2;
    return 3;
}

void ThreadPool::enqueue(Job job, TaskPriority priority) {
    // Notified under the lock: the job may end the pool at once (exit() in a job destroys the
    // shared pool on its worker), and the destructor takes the lock first, so it cannot destroy
    // the condition variable under a notification still in progress.
    std::lock_guard guard{mutex_};
    queues_[level(priority)].push_back(std::move(job));
    wake_.notify_one();
}

void ThreadPool::work() {
    currentPool = this;
    std::unique_lock lock{mutex_};
    for (;;) {
        auto queue =
            std::find_if(queues_.begin(), queues_.end(), [](const auto& q) { return !q.empty(); });
        if (queue == queues_.end()) {
            if (stopping_) return;
            wake_.wait(lock);
            continue;
        }
        Job job = std::move(queue->front());
        queue->pop_front();
        lock.unlock();
        job();
        job = Job{};  // the job's captures go before the lock is taken again
        if (currentPool != this) {
            // The job destroyed the pool (see the destructor): nothing of it is left to touch,
            // and the lock, not held now, is left alone.
            return;
        }
        lock.lock();
    }
}

}  // namespace platform
