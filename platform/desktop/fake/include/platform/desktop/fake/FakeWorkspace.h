#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/values/Signal.h"
#include "platform/desktop/Workspace.h"

namespace platform {

// Everything a test may say about a running application.
struct FakeApplicationDescription {
    pid_t pid = 0;
    std::optional<std::string> bundleIdentifier = std::nullopt;
    std::optional<std::string> localizedName = std::nullopt;
    std::optional<std::filesystem::path> bundleURL = std::nullopt;
    std::optional<Image> icon = std::nullopt;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
};

// A running application whose every property a test sets.
class FakeRunningApplication final : public RunningApplication {
public:
    explicit FakeRunningApplication(FakeApplicationDescription description)
        : description_(std::move(description)) {}
    FakeRunningApplication(pid_t pid, std::optional<std::string> bundleIdentifier,
                           ActivationPolicy policy = ActivationPolicy::regular)
        : FakeRunningApplication(
              FakeApplicationDescription{.pid = pid,
                                         .bundleIdentifier = std::move(bundleIdentifier),
                                         .activationPolicy = policy}) {}

    pid_t processIdentifier() const override { return description_.pid; }
    std::optional<std::string> bundleIdentifier() const override {
        return description_.bundleIdentifier;
    }
    std::optional<std::string> localizedName() const override { return description_.localizedName; }
    std::optional<std::filesystem::path> bundleURL() const override {
        return description_.bundleURL;
    }
    std::optional<Image> icon() const override { return description_.icon; }
    ActivationPolicy activationPolicy() const override { return description_.activationPolicy; }
    bool isTerminated() const override { return terminated_; }

    void setActivationPolicy(ActivationPolicy policy) { description_.activationPolicy = policy; }
    void setLocalizedName(std::optional<std::string> name) {
        description_.localizedName = std::move(name);
    }
    void setTerminated(bool terminated) { terminated_ = terminated; }

private:
    FakeApplicationDescription description_;
    bool terminated_ = false;
};

// A workspace listing the applications a test adds, in the order they were added. Launches,
// terminations and frontmost changes are announced on the calling thread, after the change.
class FakeWorkspace final : public Workspace {
public:
    std::shared_ptr<FakeRunningApplication> launch(
        pid_t pid, std::optional<std::string> bundleIdentifier,
        ActivationPolicy policy = ActivationPolicy::regular);
    std::shared_ptr<FakeRunningApplication> launch(FakeApplicationDescription description);
    // Marks the application terminated, takes it off the list and announces it. When it was
    // frontmost, no application is frontmost afterwards.
    void terminate(pid_t pid);
    // Announces a launch of an application without listing it (again): a desktop may report
    // an application more than once.
    void announceLaunch(const std::shared_ptr<RunningApplication>& application);

    void setCurrentApplication(std::shared_ptr<RunningApplication> application);
    // Announces the change when the application differs from the frontmost one.
    void setFrontmostApplication(std::shared_ptr<RunningApplication> application);
    std::size_t frontmostObserverCount() const { return frontmostChanged_.connectionCount(); }
    std::size_t launchObserverCount() const { return launched_.connectionCount(); }
    std::size_t terminationObserverCount() const { return terminated_.connectionCount(); }

    std::vector<std::shared_ptr<RunningApplication>> runningApplications() const override;
    std::shared_ptr<RunningApplication> runningApplication(pid_t pid) const override;
    std::shared_ptr<RunningApplication> currentApplication() const override;
    std::shared_ptr<RunningApplication> frontmostApplication() const override;
    Cancellable observeFrontmostApplication(ApplicationHandler handler) override;
    Cancellable observeLaunches(ApplicationHandler handler) override;
    Cancellable observeTerminations(ApplicationHandler handler) override;

private:
    using ApplicationSignal = Signal<std::shared_ptr<RunningApplication>>;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeRunningApplication>> applications_;
    std::shared_ptr<RunningApplication> current_;
    std::shared_ptr<RunningApplication> frontmost_;
    ApplicationSignal launched_;
    ApplicationSignal terminated_;
    ApplicationSignal frontmostChanged_;
};

}  // namespace platform
