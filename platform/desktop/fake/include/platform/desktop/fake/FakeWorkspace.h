#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Workspace.h"

namespace platform {

// A running application whose every property a test sets.
class FakeRunningApplication final : public RunningApplication {
public:
    FakeRunningApplication(pid_t pid, std::optional<std::string> bundleIdentifier,
                           ActivationPolicy policy = ActivationPolicy::regular)
        : pid_(pid), bundleIdentifier_(std::move(bundleIdentifier)), policy_(policy) {}

    pid_t processIdentifier() const override { return pid_; }
    std::optional<std::string> bundleIdentifier() const override { return bundleIdentifier_; }
    ActivationPolicy activationPolicy() const override { return policy_; }
    bool isTerminated() const override { return terminated_; }

    void setActivationPolicy(ActivationPolicy policy) { policy_ = policy; }
    void setTerminated(bool terminated) { terminated_ = terminated; }

private:
    pid_t pid_;
    std::optional<std::string> bundleIdentifier_;
    ActivationPolicy policy_;
    bool terminated_ = false;
};

// A workspace listing the applications a test adds, in the order they were added.
class FakeWorkspace final : public Workspace {
public:
    std::shared_ptr<FakeRunningApplication> launch(
        pid_t pid, std::optional<std::string> bundleIdentifier,
        ActivationPolicy policy = ActivationPolicy::regular);
    // Marks the application terminated and takes it off the list.
    void terminate(pid_t pid);

    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override;
    std::shared_ptr<RunningApplication> runningApplication(pid_t pid) const override;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeRunningApplication>> applications_;
};

}  // namespace platform
