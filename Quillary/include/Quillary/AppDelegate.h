#pragma once

#include <memory>

#include "Quillary/RootCoordinator.h"

namespace quillary {

// Hears of the application's launch and answers the commands that reveal the user's
// application folders. Main thread only.
class AppDelegate {
public:
    explicit AppDelegate(std::shared_ptr<RootCoordinator> rootCoordinator)
        : rootCoordinator_(std::move(rootCoordinator)) {}

    const std::shared_ptr<RootCoordinator>& rootCoordinator() const { return rootCoordinator_; }

    // Applies the activation policy before anything shows, then traces "[Activation] launched
    // with policy " and the policy as it now is.
    void applicationWillFinishLaunching();
    // Starts the root coordinator: the onboarding or the panel, and the status item's menu.
    void applicationDidFinishLaunching();
    // The program was started again while it runs: the panel shows at the pointer. Nothing
    // before the launch has finished, which shows the onboarding or the panel by itself.
    void applicationShouldHandleReopen();

    // Shows the user's application data directory in the file viewer; nothing when it cannot
    // be had.
    void openApplicationSupportDirectory();
    // Shows the application's preferences file in the file viewer, or the directory that would
    // hold it while there is none; nothing when that directory cannot be had.
    void showApplicationPreferences();

private:
    std::shared_ptr<RootCoordinator> rootCoordinator_;
    bool launched_ = false;
};

// The program's start, before its event loop runs: registers and runs the preference
// migrations on the shared store (version 0 installs the default activation shortcut), then
// builds the root coordinator over the shared store and the delegate that will start it.
// The shared store's domain must be set before (platform::UserDefaults::setStandard).
std::unique_ptr<AppDelegate> prepareApplication(platform::DesktopServices desktop,
                                                platform::Executor& mainExecutor,
                                                std::shared_ptr<UserInterface> userInterface);

}  // namespace quillary
