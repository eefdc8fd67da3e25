#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Corvalo/DefaultsManager.h"
#include "Quillary/ActivationController.h"
#include "Quillary/Coordinator.h"
#include "Quillary/PermissionRequestViewModel.h"
#include "platform/shortcut/Shortcut.h"
#include "platform/tasks/Executor.h"

namespace quillary {

class OnboardingCoordinator;

// The two pages the onboarding window can show, made by the toolkit into the window of a
// controller.
class OnboardingPages {
public:
    virtual ~OnboardingPages() = default;

    // A welcome, naming the desktop's file manager (whose windows the panel lists first) when
    // there is one, and the two steps to the accessibility permission, over the shared model.
    virtual void showPermissionsPage(WindowController& controller,
                                     std::shared_ptr<PermissionRequestViewModel> permission,
                                     const std::optional<std::string>& fileViewerName) = 0;
    // The activation shortcut, written in the desktop's notation ("??" for none), and an "OK"
    // button that calls finishLater() of the coordinator, which the page holds without owning.
    virtual void showInstructionsPage(WindowController& controller,
                                      const std::optional<platform::Shortcut>& keyboardShortcut,
                                      std::weak_ptr<OnboardingCoordinator> coordinator) = 0;
};

// The window a user sees at launch until the application is set up: without the
// accessibility permission, the permissions page; with it, once, the instructions page with
// the activation shortcut. A child of the root coordinator, which it holds until the root
// drops it. Main thread only.
class OnboardingCoordinator final : public CoordinatorProtocol {
public:
    OnboardingCoordinator(std::shared_ptr<CoordinatorProtocol> parent,
                          std::shared_ptr<PermissionRequestViewModel> permissionVM,
                          std::shared_ptr<ActivationController> activationController,
                          std::shared_ptr<corvalo::DefaultsManager> defaults,
                          std::shared_ptr<OnboardingPages> pages, platform::Executor& mainExecutor,
                          std::optional<std::string> fileViewerName = std::nullopt);

    std::shared_ptr<CoordinatorProtocol> parentCoordinator() const override { return parent_; }
    std::shared_ptr<WindowController> rootController() const override { return rootController_; }
    // Must be set before start and tearDown; the process stops otherwise.
    void setRootController(std::shared_ptr<WindowController> controller) {
        rootController_ = std::move(controller);
    }
    const std::shared_ptr<PermissionRequestViewModel>& permissionVM() const {
        return permissionVM_;
    }

    // Trusted and the instructions already shown: nothing. Trusted: the instructions page,
    // with the stored shortcut (none when nothing readable is stored), after which
    // "needsShowingInstructions" is false at once. Not trusted: the permissions page. Then the
    // window comes to the front through the activation controller.
    void start() override;
    // Closes the window and takes it off the open windows; the policy follows.
    platform::Task<void> tearDown() override;

    // Starts finishing from a task on the main executor (the instructions page's "OK").
    void finishLater();

    // The shortcut the instructions page shows: the stored one, or none.
    static std::optional<platform::Shortcut> storedShortcut(
        const corvalo::DefaultsManager& defaults);

private:
    std::shared_ptr<CoordinatorProtocol> parent_;
    std::shared_ptr<WindowController> rootController_;
    std::shared_ptr<PermissionRequestViewModel> permissionVM_;
    std::shared_ptr<ActivationController> activationController_;
    std::shared_ptr<corvalo::DefaultsManager> defaults_;
    std::shared_ptr<OnboardingPages> pages_;
    platform::Executor& mainExecutor_;
    std::optional<std::string> fileViewerName_;
};

}  // namespace quillary
