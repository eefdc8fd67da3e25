#pragma once

#include <memory>
#include <string>

#include "Quillary/ActivationController.h"
#include "Quillary/AppsMonitor.h"
#include "Quillary/Coordinator.h"
#include "Quillary/SettingsWindowViewModel.h"

namespace quillary {

// The commands of the settings window, answered by its coordinator.
class SettingsWindowCoordinator {
public:
    virtual ~SettingsWindowCoordinator() = default;

    // Moves the application with this bundle identifier back to the tracked group: it leaves
    // the favourite and hidden preference lists.
    virtual void unhideApp(const std::string& bundleIdentifier) = 0;
    // Asks the delegate for a user-initiated update check; nothing when it is gone.
    virtual void checkForUpdates() = 0;
};

// Owns the settings window while it is open: a child of the root coordinator, which it holds
// until the root drops it, and which it also knows weakly as its delegate for update checks.
// The root makes its window and brings it forward; closing the window finishes it. Main
// thread only.
class SettingsCoordinator final : public CoordinatorProtocol, public SettingsWindowCoordinator {
public:
    // Who carries out "Check Now".
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void checkForUpdates() = 0;
    };

    SettingsCoordinator(std::shared_ptr<CoordinatorProtocol> parent,
                        std::shared_ptr<SettingsWindowViewModel> viewModel,
                        std::shared_ptr<ActivationController> activationController,
                        std::shared_ptr<AppsMonitor> appsMonitor, std::weak_ptr<Delegate> delegate);

    std::shared_ptr<CoordinatorProtocol> parentCoordinator() const override { return parent_; }
    std::shared_ptr<WindowController> rootController() const override { return rootController_; }
    // Set once the window is built, before the window can close.
    void setRootController(std::shared_ptr<WindowController> controller) {
        rootController_ = std::move(controller);
    }

    const std::shared_ptr<SettingsWindowViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<ActivationController>& activationController() const {
        return activationController_;
    }
    const std::shared_ptr<AppsMonitor>& appsMonitor() const { return appsMonitor_; }

    void unhideApp(const std::string& bundleIdentifier) override;
    void checkForUpdates() override;

    // Closes the window and takes it off the open windows; the policy follows.
    platform::Task<void> tearDown() override;

private:
    std::shared_ptr<CoordinatorProtocol> parent_;
    std::shared_ptr<WindowController> rootController_;
    std::shared_ptr<SettingsWindowViewModel> viewModel_;
    std::shared_ptr<ActivationController> activationController_;
    std::shared_ptr<AppsMonitor> appsMonitor_;
    std::weak_ptr<Delegate> delegate_;
};

}  // namespace quillary
