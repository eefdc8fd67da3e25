#pragma once

#include <memory>
#include <optional>

#include "Corvalo/DefaultsManager.h"
#include "Handwell/Desktop.h"
#include "Quillary/ActivationController.h"
#include "Quillary/AppsMonitor.h"
#include "Quillary/Coordinator.h"
#include "Quillary/InteractionController.h"
#include "Quillary/KeyAndPointerMonitors.h"
#include "Quillary/ListWindowContent.h"
#include "Quillary/ListWindowViewModel.h"
#include "Quillary/LoginLaunchController.h"
#include "Quillary/MenuBarManager.h"
#include "Quillary/PermissionRequestViewModel.h"
#include "Quillary/SettingsCoordinator.h"
#include "Quillary/UpdateController.h"
#include "Quillary/UserInterface.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/tasks/Executor.h"
#include "platform/values/Cancellable.h"

namespace quillary {

// The application's central object, made once at start and kept for the whole run. It owns
// the services (activation, running applications, window listing, updates), the list panel
// with its models, the status item's manager and the key monitors; it shows the onboarding or
// the panel at launch, presents the about and settings windows as its children, and carries
// out what the user asks of a listed window. It makes every coordinator and model itself; the
// toolkit makes only the views over them. Main thread only.
class RootCoordinator final : public CoordinatorProtocol,
                              public ListRowCoordinator,
                              public MenuBarManager::Coordinator,
                              public KeyAndPointerMonitors::Host,
                              public SettingsCoordinator::Delegate {
    struct Passkey {};

public:
    struct Environment {
        platform::DesktopServices desktop;
        std::shared_ptr<corvalo::DefaultsManager> defaults;
        platform::Executor& mainExecutor;
        std::shared_ptr<UserInterface> userInterface;
    };

    // Builds, in this order: the activation controller, the apps monitor, the panel with its
    // controller, the interaction controller, the update controller, the permission model,
    // the list model, the panel's content, the status item's manager, and the key monitors.
    static std::shared_ptr<RootCoordinator> make(Environment environment);
    RootCoordinator(Passkey, Environment environment);
    ~RootCoordinator() override;

    // Trusted with the instructions already seen: shows the panel at the pointer, opaque, with
    // the pointer monitors, unless another program holds the keyboard (a locked screen).
    // Otherwise starts the onboarding as a child. Either way the status
    // item then gets its image and menu.
    void start() override;
    // The program was started again while it runs: shows the panel at the pointer as the
    // chord does.
    void reopen();
    // Lists the selected application's windows and the menu's applications anew.
    void refreshList() override;
    void refreshListIfChanged() override;
    bool selectAppIfNone() override;
    // Centres the panel on the pointer, keeping it within the work area of the pointer's
    // monitor: no larger than it, and moved inside it near its edges.
    void positionAtMouse() override;
    // The shown panel took another size (another application chosen, a title grown): it is
    // centred on the pointer again, as when it opened, and faded by where the pointer now is.
    void panelDidResize();
    // The room around the pointer may have changed (the screen resized, a monitor gone or
    // changed, a dock come, gone or changed): a shown panel whose work area is another now is
    // placed again as when it opened, within the work area of the monitor the pointer is on;
    // one whose work area stayed as it was stays where it is. A hidden one is placed at its
    // next showing anyway.
    void placeDidChange();

    void showAbout() override;
    void showSettings() override;
    // The status menu's "Check for Updates..." and the settings window's "Check Now".
    void checkForUpdates() override;
    void quit() override;

    // Brings the window's application forward ("AXFrontmost") and raises the window
    // ("AXRaise"); failures are ignored and the list is left to the frontmost-application
    // subscription, which closes the panel.
    void raiseWindow(const handwell::Application::Window& window) override;
    // Presses the close button, ignoring a failure, and refreshes the list.
    void closeWindow(const handwell::Application::Window& window) override;
    // Flips "AXMinimized" ("Error with minimizing: " on failure) and refreshes the list.
    void toggleMinimize(const handwell::Application::Window& window) override;
    // Leaves full screen, else presses the zoom button ("Something not supported: " on
    // failure), and refreshes the list.
    void toggleZoom(const handwell::Application::Window& window) override;

    // Drops the child, and forgets it as the settings or about coordinator.
    platform::Task<void> childDidFinish(std::shared_ptr<CoordinatorProtocol> child) override;
    // Closes the panel and removes the key monitors.
    platform::Task<void> tearDown() override;

    std::shared_ptr<CoordinatorProtocol> parentCoordinator() const override { return nullptr; }
    std::shared_ptr<WindowController> rootController() const override {
        return mainWindowController_;
    }
    std::shared_ptr<WindowController> mainWindowController() const override {
        return mainWindowController_;
    }

    // What the program's delegate and the tests look at.
    const platform::DesktopServices& desktop() const { return environment_.desktop; }
    const std::shared_ptr<ActivationController>& activationController() const {
        return activationController_;
    }
    const std::shared_ptr<InteractionController>& interactionController() const {
        return interactionController_;
    }
    const std::shared_ptr<PermissionRequestViewModel>& permissionViewModel() const {
        return permissionViewModel_;
    }
    const std::shared_ptr<ListWindowViewModel>& listWindowViewModel() const {
        return listWindowViewModel_;
    }
    MenuBarManager& menuManager() const { return *menuManager_; }
    KeyAndPointerMonitors& monitors() const { return *monitors_; }
    const std::shared_ptr<CoordinatorProtocol>& aboutCoordinator() const {
        return aboutCoordinator_;
    }
    const std::shared_ptr<CoordinatorProtocol>& settingsCoordinator() const {
        return settingsCoordinator_;
    }

private:
    void build();
    // Keeps the permission model and the list agreeing on the trust.
    void followTrust();
    std::shared_ptr<RootCoordinator> self();
    // The children, each with its window and view made by the toolkit; none is started or
    // shown. Null when the toolkit has no such window.
    std::shared_ptr<CoordinatorProtocol> makeOnboardingCoordinator();
    // The name of the desktop's file manager (its entry's, else the running one's), if any.
    std::optional<std::string> fileViewerName() const;
    std::shared_ptr<CoordinatorProtocol> makeAboutCoordinator();
    std::shared_ptr<CoordinatorProtocol> makeSettingsCoordinator();
    // Made on first use: one serves the whole run.
    const std::shared_ptr<LoginLaunchController>& loginLaunchController();
    void bringToFront(const CoordinatorProtocol& coordinator);
    class PanelDelegate;

    Environment environment_;
    std::shared_ptr<handwell::Desktop> axDesktop_;
    std::shared_ptr<WindowController> mainWindowController_;
    std::shared_ptr<ListWindowViewModel> listWindowViewModel_;
    std::shared_ptr<PermissionRequestViewModel> permissionViewModel_;
    std::shared_ptr<CoordinatorProtocol> aboutCoordinator_;
    std::shared_ptr<CoordinatorProtocol> settingsCoordinator_;
    std::shared_ptr<InteractionController> interactionController_;
    std::shared_ptr<UpdateController> updateController_;
    std::shared_ptr<ActivationController> activationController_;
    std::shared_ptr<AppsMonitor> appsMonitor_;
    std::unique_ptr<MenuBarManager> menuManager_;
    std::unique_ptr<KeyAndPointerMonitors> monitors_;
    std::shared_ptr<LoginLaunchController> loginLaunchController_;
    // Hears the panel's changes of size; the panel holds it weakly.
    std::shared_ptr<WindowDelegate> panelDelegate_;
    // While positionAtMouse places the panel: the size it gives it is not a change to follow.
    bool positioning_ = false;
    // Tells placeDidChange of the desktop's changes of monitors and work area.
    platform::Cancellable placeFollowing_;
    // The work area the panel was last placed within.
    std::optional<platform::CGRect> placedWithin_;
    // Whether the desktop told of a change of the room while the panel was placed.
    bool placeToldWhilePositioning_ = false;
    // The list's trust checks reach the permission model, and the model's the list.
    platform::CancellableBag trustFollowing_;
};

}  // namespace quillary
