#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/values/Cancellable.h"
#include "platform/tasks/Task.h"

namespace lazarel {

// The end of one running process, watched through a process file descriptor. The descriptor
// refers to that process only, so the watch cannot be misled by a later process that reuses
// the id. Where the kernel gives no such descriptor, the process is known by its identity
// instead: its /proc entry with the time it started, looked at a few times a second. A process
// that has exited but not yet been reaped by its parent (a zombie) has ended.
class ProcessTermination {
public:
    // The process with this id; nothing when no process has it (it has been reaped, or the id
    // is not positive). Throws std::system_error when the process can be watched neither way.
    static std::optional<ProcessTermination> watch(std::int32_t pid);
    // The process with this id known by its identity alone, as watch() falls back to.
    static std::optional<ProcessTermination> watchIdentity(std::int32_t pid);

    bool hasEnded() const;

    // Calls `onEnded` once, when the process has ended: at once on the calling thread when it
    // has already ended, otherwise later on a thread of the subscription's own. Cancelling the
    // subscription (or destroying the cancellable) stops the watch and waits for a call in
    // progress to return, unless it is made from within that call.
    platform::Cancellable subscribe(std::function<void()> onEnded) const;

private:
    class Descriptor;
    // What /proc says of a process: its id and its start time, in clock ticks after boot.
    struct Identity {
        std::int32_t pid = 0;
        unsigned long long startTime = 0;
    };
    explicit ProcessTermination(std::shared_ptr<Descriptor> descriptor)
        : descriptor_(std::move(descriptor)) {}
    explicit ProcessTermination(Identity identity) : identity_(identity) {}

    // The identity of the running process with that id: nothing when there is none, or when it
    // is a zombie.
    static std::optional<Identity> identityOf(std::int32_t pid);

    std::shared_ptr<Descriptor> descriptor_;
    std::optional<Identity> identity_;
};

// Suspends the current task until the process with this id has ended; returns at once when
// there is no such process. There is no time limit. Throws std::system_error when the process
// cannot be watched.
platform::Task<void> waitUntilEnded(std::int32_t pid);

}  // namespace lazarel
