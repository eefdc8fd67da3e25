#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/values/Cancellable.h"
#include "platform/values/Signal.h"

namespace platform {

// Which processes of an X11 desktop count as one application. An application is named by its
// first process; another process joins it when it was started from the same desktop entry
// (a terminal that runs one process per window). The workspace decides, the accessibility
// backend answers for the application by it: its windows are those of all its processes.
// A process that joined no application is an application of its own. Any thread.
class ApplicationProcesses {
public:
    // The application the process belongs to: the process itself unless it joined another.
    pid_t applicationOf(pid_t process) const;
    // The processes of the application, itself first, whether or not they still run.
    std::vector<pid_t> processesOf(pid_t application) const;
    // The process joins the application (which is not a member of another one).
    void join(pid_t process, pid_t application);
    // Hears of each process that joins an application it was not a member of, once it has
    // joined, on the thread that joined it: its windows are now the application's.
    [[nodiscard]] Cancellable observeJoins(
        std::function<void(pid_t process, pid_t application)> observer);
    // The process, which has ended, leaves the application it joined (its id may be reused).
    void leave(pid_t process);
    // The application has ended: its processes belong to no one.
    void dissolve(pid_t application);

private:
    mutable std::mutex mutex_;
    // Member process → application, for processes that joined another's application.
    std::map<pid_t, pid_t> members_;
    Signal<pid_t, pid_t> joined_;
};

}  // namespace platform
