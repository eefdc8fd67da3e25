#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tasks/Executor.h"

namespace platform {

class RunLoop;

// Work that a run loop performs when the source has been signalled. A source may sit in
// several loops and modes; signalling it wakes every loop that holds it.
class RunLoopSource {
public:
    explicit RunLoopSource(std::function<void()> perform);
    RunLoopSource(const RunLoopSource&) = delete;
    RunLoopSource& operator=(const RunLoopSource&) = delete;

    // Marks the source as having work. Safe from any thread.
    void signal();
    bool isSignalled() const { return signalled_.load(); }

private:
    friend class RunLoop;

    void attach(const std::shared_ptr<RunLoop>& loop);
    void detach(const RunLoop* loop);

    std::function<void()> perform_;
    std::atomic<bool> signalled_{false};
    std::mutex mutex_;
    std::vector<std::weak_ptr<RunLoop>> loops_;
};

// Sources added per mode, and a pump that performs the signalled sources of one mode: the
// form in which observers of the desktop hand over their notifications. A loop is no event
// loop of its own: the loop of the main thread is performed by the main queue
// (MainExecutor), so whatever drives that queue delivers the sources too; a loop made with an
// executor posts its pump there; tests may pump any loop directly.
class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    static constexpr const char* defaultMode = "default";

    // The calling thread's loop, made on first use and kept for the thread's lifetime. The
    // main thread's loop is performed by MainExecutor::shared(); other threads' loops only
    // when pumped.
    static std::shared_ptr<RunLoop> current();

    // When a source of the loop is signalled, one pump of its default mode is posted to the
    // executor (at most one waits there at a time); without one, nothing runs until pumped.
    // The executor must outlive the loop's signals.
    explicit RunLoop(Executor* executor = nullptr) : executor_(executor) {}
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Adding a source twice to the same mode, or removing one that is not there, does
    // nothing.
    void addSource(const std::shared_ptr<RunLoopSource>& source,
                   const std::string& mode = defaultMode);
    void removeSource(const std::shared_ptr<RunLoopSource>& source,
                      const std::string& mode = defaultMode);
    bool containsSource(const std::shared_ptr<RunLoopSource>& source,
                        const std::string& mode = defaultMode) const;

    // Performs signalled sources of the mode, one perform per signal, until none is
    // signalled; a source taken out of the loop by an earlier perform is not performed.
    // Returns how many performs ran.
    std::size_t runUntilIdle(const std::string& mode = defaultMode);

private:
    friend class RunLoopSource;

    struct Entry {
        std::shared_ptr<RunLoopSource> source;
        std::string mode;
    };

    void wakeUp();

    Executor* const executor_;
    std::atomic<bool> pumpPosted_{false};
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace platform
