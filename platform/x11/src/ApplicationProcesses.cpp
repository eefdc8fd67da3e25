/*
 * Maps each process to the application it belongs to, under one mutex: join records a membership
 * and tells observers, leave and dissolve remove memberships, and lookups treat an unrecorded
 * process as its own application.
 */
#include "platform/x11/ApplicationProcesses.h"

#include <algorithm>

namespace platform {

pid_t ApplicationProcesses::applicationOf(pid_t process) const {
    std::lock_guard lock{mutex_};
    auto found = members_.find(process);
    // A process never joined counts as its own application.
    return found == members_.end() ? process : found->second;
}

std::vector<pid_t> ApplicationProcesses::processesOf(pid_t application) const {
    std::lock_guard lock{mutex_};
    std::vector<pid_t> processes{application};
    for (const auto& [process, owner] : members_) {
        if (owner == application) processes.push_back(process);
    }
    return processes;
}

void ApplicationProcesses::join(pid_t process, pid_t application) {
    if (process == application) return;
    {
        std::lock_guard lock{mutex_};
        pid_t& member = members_[process];
        // A repeated join changes nothing and notifies no one.
        if (member == application) return;
        member = application;
    }
    // Emitted after the lock is released, so observers run without the mutex held.
    joined_.emit(process, application);
}

Cancellable ApplicationProcesses::observeJoins(std::function<void(pid_t, pid_t)> observer) {
    return joined_.connect(std::move(observer));
}

void ApplicationProcesses::leave(pid_t process) {
    std::lock_guard lock{mutex_};
    members_.erase(process);
}

void ApplicationProcesses::dissolve(pid_t application) {
    std::lock_guard lock{mutex_};
    // Drops the application's own membership and every process that joined it.
    std::erase_if(members_, [&](const auto& entry) {
        return entry.first == application || entry.second == application;
    });
}

}  // namespace platform
