#include "Quillary/OnboardingCoordinator.h"

#include "Quillary/ChildWindow.h"
#include "Quillary/Preferences.h"
#include "Quillary/SelfCodable.h"
#include "platform/tasks/Spawn.h"

namespace quillary {
namespace {

constexpr const char* owner = "The onboarding coordinator";

}  // namespace

OnboardingCoordinator::OnboardingCoordinator(
    std::shared_ptr<CoordinatorProtocol> parent,
    std::shared_ptr<PermissionRequestViewModel> permissionVM,
    std::shared_ptr<ActivationController> activationController,
    std::shared_ptr<corvalo::DefaultsManager> defaults, std::shared_ptr<OnboardingPages> pages,
    platform::Executor& mainExecutor, std::optional<std::string> fileViewerName)
    : parent_(std::move(parent)),
      permissionVM_(std::move(permissionVM)),
      activationController_(std::move(activationController)),
      defaults_(std::move(defaults)),
      pages_(std::move(pages)),
      mainExecutor_(mainExecutor),
      fileViewerName_(std::move(fileViewerName)) {}

std::optional<platform::Shortcut> OnboardingCoordinator::storedShortcut(
    const corvalo::DefaultsManager& defaults) {
    if (std::optional<SelfCodable> stored = defaults.getValue(preferences::activationShortcut())) {
        return stored->makeShortcut();
    }
    return std::nullopt;
}

void OnboardingCoordinator::start() {
    const std::shared_ptr<WindowController>& controller = requireController(rootController_, owner);
    const bool trusted = permissionVM_->hasAccessibilityPermissions();
    if (trusted) {
        if (!defaults_->getValue(preferences::needsShowingInstructions())) return;
        auto self = std::static_pointer_cast<OnboardingCoordinator>(shared_from_this());
        pages_->showInstructionsPage(*controller, storedShortcut(*defaults_), self);
        // Shown at most once, whether or not the user presses "OK".
        defaults_->setValue(false, preferences::needsShowingInstructions());
    } else {
        pages_->showPermissionsPage(*controller, permissionVM_, fileViewerName_);
    }
    if (std::shared_ptr<Window> window = controller->window()) {
        activationController_->bringToFront(window);
    }
}

platform::Task<void> OnboardingCoordinator::tearDown() {
    closeChildWindow(rootController_, *activationController_, owner);
    co_return;
}

void OnboardingCoordinator::finishLater() {
    auto finishing = [self = shared_from_this()]() -> platform::Task<void> {
        platform::Task<void> finished = self->finish();
        co_await std::move(finished);
    };
    platform::spawn(std::move(finishing), {.executor = &mainExecutor_});
}

}  // namespace quillary
