#include "platform/desktop/fake/FakeWorkspace.h"

#include <algorithm>

namespace platform {

std::shared_ptr<FakeRunningApplication> FakeWorkspace::launch(
    pid_t pid, std::optional<std::string> bundleIdentifier, ActivationPolicy policy) {
    auto application =
        std::make_shared<FakeRunningApplication>(pid, std::move(bundleIdentifier), policy);
    std::lock_guard lock{mutex_};
    applications_.push_back(application);
    return application;
}

void FakeWorkspace::terminate(pid_t pid) {
    std::lock_guard lock{mutex_};
    std::erase_if(applications_, [pid](const auto& application) {
        if (application->processIdentifier() != pid) return false;
        application->setTerminated(true);
        return true;
    });
}

std::vector<std::shared_ptr<RunningApplication>> FakeWorkspace::runningApplications() const {
    std::lock_guard lock{mutex_};
    return {applications_.begin(), applications_.end()};
}

std::shared_ptr<RunningApplication> FakeWorkspace::runningApplication(pid_t pid) const {
    std::lock_guard lock{mutex_};
    auto it = std::find_if(applications_.begin(), applications_.end(),
                           [pid](const auto& a) { return a->processIdentifier() == pid; });
    return it == applications_.end() ? nullptr : *it;
}

}  // namespace platform
