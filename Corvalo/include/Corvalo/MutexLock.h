#pragma once

#include <pthread.h>

#include <atomic>
#include <type_traits>
#include <utility>

namespace corvalo {

// A plain, non-recursive mutual-exclusion lock around one POSIX mutex. The mutex lives inside
// the object, so the lock is neither copied nor moved: share it by reference (or embed it in the
// object it guards). It meets the standard BasicLockable requirements, so std::lock_guard and
// std::unique_lock work with it as well.
class MutexLock {
public:
    // Stops the process with "Lock creation catastrophically failed" when the mutex cannot be
    // initialised; callers have no failure path of their own.
    MutexLock();
    // Prints "Failed to destroy mutex lock." on standard output when the platform refuses to
    // destroy the mutex (for instance because it is still held); the object goes all the same.
    ~MutexLock();

    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Blocks until the calling thread holds the lock. Not recursive: the holder must not lock
    // it again.
    void lock();
    // Only the holder unlocks.
    void unlock();

    // Runs the body while holding the lock and returns its value. The lock is released on both
    // paths: when the body throws, the very exception reaches the caller, unwrapped.
    template <class Body>
    std::invoke_result_t<Body&> withLock(Body&& body) {
        lock();
        Unlocker unlocker{*this};
        return body();
    }

    // A flag for callers' diagnostics; no operation of the lock reads it. Atomic because any
    // thread may set it while others read it.
    bool debugMode() const { return debugMode_.load(std::memory_order_relaxed); }
    void setDebugMode(bool on) { debugMode_.store(on, std::memory_order_relaxed); }

private:
    struct Unlocker {
        MutexLock& lock;
        ~Unlocker() { lock.unlock(); }
    };

    pthread_mutex_t mutex_;
    std::atomic<bool> debugMode_{false};
};

}  // namespace corvalo
