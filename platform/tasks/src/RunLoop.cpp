#include "platform/tasks/RunLoop.h"

#include <algorithm>

#include "platform/tasks/MainExecutor.h"

namespace platform {

RunLoopSource::RunLoopSource(std::function<void()> perform) : perform_(std::move(perform)) {}

void RunLoopSource::signal() {
    signalled_.store(true);
    std::vector<std::shared_ptr<RunLoop>> loops;
    {
        std::lock_guard lock{mutex_};
        for (const auto& weak : loops_) {
            if (auto loop = weak.lock()) loops.push_back(std::move(loop));
        }
    }
    for (const auto& loop : loops) loop->wakeUp();
}

void RunLoopSource::attach(const std::shared_ptr<RunLoop>& loop) {
    std::lock_guard lock{mutex_};
    loops_.push_back(loop);
}

void RunLoopSource::detach(const RunLoop* loop) {
    std::lock_guard lock{mutex_};
    // One entry per mode the source sits in; drop one.
    auto it = std::find_if(loops_.begin(), loops_.end(), [loop](const auto& weak) {
        auto locked = weak.lock();
        return !locked || locked.get() == loop;
    });
    if (it != loops_.end()) loops_.erase(it);
}

std::shared_ptr<RunLoop> RunLoop::current() {
    // Each thread has exactly one loop; it lives as long as the thread or the last holder of
    // it. The main thread's is performed on the main queue, the one loop the program drives.
    thread_local std::shared_ptr<RunLoop> loop = std::make_shared<RunLoop>(
        MainExecutor::isMainThread() ? &MainExecutor::shared() : nullptr);
    return loop;
}

RunLoop::~RunLoop() {
    for (const Entry& entry : entries_) entry.source->detach(this);
}

void RunLoop::addSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode) {
    {
        std::lock_guard lock{mutex_};
        for (const Entry& entry : entries_) {
            if (entry.source == source && entry.mode == mode) return;
        }
        entries_.push_back({source, mode});
    }
    source->attach(shared_from_this());
    if (source->isSignalled()) wakeUp();
}

void RunLoop::removeSource(const std::shared_ptr<RunLoopSource>& source, const std::string& mode) {
    {
        std::lock_guard lock{mutex_};
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.source == source && entry.mode == mode;
        });
        if (it == entries_.end()) return;
        entries_.erase(it);
    }
    source->detach(this);
}

bool RunLoop::containsSource(const std::shared_ptr<RunLoopSource>& source,
                             const std::string& mode) const {
    std::lock_guard lock{mutex_};
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.source == source && entry.mode == mode;
    });
}

std::size_t RunLoop::runUntilIdle(const std::string& mode) {
    std::size_t performed = 0;
    for (;;) {
        std::vector<std::shared_ptr<RunLoopSource>> pass;
        {
            std::lock_guard lock{mutex_};
            for (const Entry& entry : entries_) {
                if (entry.mode == mode && entry.source->isSignalled()) pass.push_back(entry.source);
            }
        }
        if (pass.empty()) return performed;
        for (const auto& source : pass) {
            // An earlier perform of this pass may have taken the source out of the loop.
            if (!containsSource(source, mode)) continue;
            if (!source->signalled_.exchange(false)) continue;
            ++performed;
            if (source->perform_) source->perform_();
        }
    }
}

void RunLoop::wakeUp() {
    // One pump waiting on the executor takes in every signal made before it runs; the flag
    // is cleared before the pump, so a signal made during it posts the next one.
    if (!executor_ || pumpPosted_.exchange(true)) return;
    std::weak_ptr<RunLoop> weak = weak_from_this();
    executor_->post([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->pumpPosted_ = false;
        self->runUntilIdle();
    });
}

}  // namespace platform
