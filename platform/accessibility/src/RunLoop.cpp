#include "platform/accessibility/RunLoop.h"

#include <algorithm>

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
    // Each thread has exactly one loop, as each platform thread has one event loop; it
    // lives as long as the thread or the last holder of it.
    thread_local std::shared_ptr<RunLoop> loop = std::make_shared<RunLoop>();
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

void RunLoop::setWakeUpHandler(std::function<void()> handler) {
    std::lock_guard lock{mutex_};
    wakeUpHandler_ = std::move(handler);
}

void RunLoop::wakeUp() {
    std::function<void()> handler;
    {
        std::lock_guard lock{mutex_};
        handler = wakeUpHandler_;
    }
    if (handler) handler();
}

}  // namespace platform
