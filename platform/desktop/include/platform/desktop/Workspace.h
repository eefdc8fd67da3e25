#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "platform/desktop/RunningApplication.h"

namespace platform {

// The desktop's picture of its running applications.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Every running application, in an order that stays the same between calls while
    // nothing launches or quits.
    virtual std::vector<std::shared_ptr<RunningApplication>> runningApplications() const = 0;
    // The running application with this process identifier, or null.
    virtual std::shared_ptr<RunningApplication> runningApplication(pid_t pid) const = 0;
};

}  // namespace platform
