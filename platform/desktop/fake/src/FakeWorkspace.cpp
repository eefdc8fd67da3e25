#include "platform/desktop/fake/FakeWorkspace.h"

#include <algorithm>

namespace platform {

std::shared_ptr<FakeRunningApplication> FakeWorkspace::launch(
    pid_t pid, std::optional<std::string> bundleIdentifier, ActivationPolicy policy) {
    return launch(FakeApplicationDescription{
        .pid = pid, .bundleIdentifier = std::move(bundleIdentifier), .activationPolicy = policy});
}

std::shared_ptr<FakeRunningApplication> FakeWorkspace::launch(
    FakeApplicationDescription description) {
    auto application = std::make_shared<FakeRunningApplication>(std::move(description));
    {
        std::lock_guard lock{mutex_};
        applications_.push_back(application);
    }
    launched_.emit(application);
    return application;
}

void FakeWorkspace::terminate(pid_t pid) {
    std::vector<std::shared_ptr<FakeRunningApplication>> ended;
    bool frontmostEnded = false;
    {
        std::lock_guard lock{mutex_};
        std::erase_if(applications_, [&](const auto& application) {
            if (application->processIdentifier() != pid) return false;
            application->setTerminated(true);
            ended.push_back(application);
            return true;
        });
        if (frontmost_ && frontmost_->processIdentifier() == pid) {
            frontmost_ = nullptr;
            frontmostEnded = true;
        }
    }
    for (const auto& application : ended) terminated_.emit(application);
    if (frontmostEnded) frontmostChanged_.emit(nullptr);
}

void FakeWorkspace::announceLaunch(const std::shared_ptr<RunningApplication>& application) {
    launched_.emit(application);
}

void FakeWorkspace::setCurrentApplication(std::shared_ptr<RunningApplication> application) {
    std::lock_guard lock{mutex_};
    current_ = std::move(application);
}

void FakeWorkspace::setFrontmostApplication(std::shared_ptr<RunningApplication> application) {
    {
        std::lock_guard lock{mutex_};
        if (frontmost_ == application) return;
        frontmost_ = application;
    }
    frontmostChanged_.emit(application);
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

std::shared_ptr<RunningApplication> FakeWorkspace::currentApplication() const {
    std::lock_guard lock{mutex_};
    return current_;
}

std::shared_ptr<RunningApplication> FakeWorkspace::frontmostApplication() const {
    std::lock_guard lock{mutex_};
    return frontmost_;
}

Cancellable FakeWorkspace::observeFrontmostApplication(ApplicationHandler handler) {
    handler(frontmostApplication());
    return frontmostChanged_.connect(std::move(handler));
}

Cancellable FakeWorkspace::observeLaunches(ApplicationHandler handler) {
    return launched_.connect(std::move(handler));
}

Cancellable FakeWorkspace::observeTerminations(ApplicationHandler handler) {
    return terminated_.connect(std::move(handler));
}

}  // namespace platform
