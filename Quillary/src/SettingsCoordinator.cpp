#include "Quillary/SettingsCoordinator.h"

#include "Quillary/ChildWindow.h"

namespace quillary {

SettingsCoordinator::SettingsCoordinator(std::shared_ptr<CoordinatorProtocol> parent,
                                         std::shared_ptr<SettingsWindowViewModel> viewModel,
                                         std::shared_ptr<ActivationController> activationController,
                                         std::shared_ptr<AppsMonitor> appsMonitor,
                                         std::weak_ptr<Delegate> delegate)
    : parent_(std::move(parent)),
      viewModel_(std::move(viewModel)),
      activationController_(std::move(activationController)),
      appsMonitor_(std::move(appsMonitor)),
      delegate_(std::move(delegate)) {}

void SettingsCoordinator::unhideApp(const std::string& bundleIdentifier) {
    appsMonitor_->setGrouping(bundleIdentifier, AppsMonitor::AppGrouping::track);
}

void SettingsCoordinator::checkForUpdates() {
    if (std::shared_ptr<Delegate> delegate = delegate_.lock()) delegate->checkForUpdates();
}

platform::Task<void> SettingsCoordinator::tearDown() {
    closeChildWindow(rootController_, *activationController_, "The settings coordinator");
    co_return;
}

}  // namespace quillary
