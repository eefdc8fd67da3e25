#include "Quillary/RootCoordinator.h"

#include <algorithm>
#include <utility>

#include "Handwell/ActionName.h"
#include "Handwell/AttributeName.h"
#include "Quillary/AboutCoordinator.h"
#include "Quillary/AppInfo.h"
#include "Quillary/Console.h"
#include "Quillary/OnboardingCoordinator.h"
#include "Quillary/Preferences.h"
#include "Quillary/ShortName.h"

namespace quillary {

using handwell::ActionName;
using handwell::AttributeName;

class RootCoordinator::PanelDelegate final : public WindowDelegate {
public:
    explicit PanelDelegate(std::weak_ptr<RootCoordinator> root) : root_(std::move(root)) {}

    // The panel is only ever hidden, and the root is not finished by it.
    void windowWillClose(Window*) override {}
    void windowDidResize(Window*) override {
        if (auto root = root_.lock()) root->panelDidResize();
    }

private:
    std::weak_ptr<RootCoordinator> root_;
};

std::shared_ptr<RootCoordinator> RootCoordinator::make(Environment environment) {
    auto root = std::make_shared<RootCoordinator>(Passkey{}, std::move(environment));
    root->build();
    return root;
}

RootCoordinator::RootCoordinator(Passkey, Environment environment)
    : environment_(std::move(environment)),
      axDesktop_(std::make_shared<handwell::Desktop>(environment_.desktop.accessibility,
                                                     environment_.desktop.workspace)) {}

RootCoordinator::~RootCoordinator() {
    // The monitors' handlers and the status menu's commands refer to this object.
    monitors_.reset();
    menuManager_.reset();
}

void RootCoordinator::build() {
    const platform::DesktopServices& desktop = environment_.desktop;
    const std::shared_ptr<corvalo::DefaultsManager>& defaults = environment_.defaults;

    activationController_ = std::make_shared<ActivationController>(desktop.activation, defaults,
                                                                   environment_.mainExecutor);
    appsMonitor_ = AppsMonitor::make(desktop.workspace, desktop.bundles, axDesktop_, defaults);

    std::shared_ptr<WindowController> panel = environment_.userInterface->makeListPanel();
    interactionController_ = std::make_shared<InteractionController>(axDesktop_, panel);
    updateController_ = std::make_shared<UpdateController>(desktop.updater, defaults);
    permissionViewModel_ = PermissionRequestViewModel::make(axDesktop_, environment_.mainExecutor);
    listWindowViewModel_ = ListWindowViewModel::make(
        interactionController_, appsMonitor_, desktop.workspace, axDesktop_,
        desktop.opener->fileViewerBundleIdentifier(), environment_.mainExecutor);
    environment_.userInterface->setListPanelContent(
        *panel, {listWindowViewModel_, permissionViewModel_, self(), desktop.eventMonitors});
    mainWindowController_ = panel;
    if (std::shared_ptr<Window> window = panel->window()) {
        panelDelegate_ = std::make_shared<PanelDelegate>(self());
        window->setDelegate(panelDelegate_);
    }
    followTrust();

    menuManager_ =
        std::make_unique<MenuBarManager>(environment_.userInterface->makeStatusItem(), *this);
    monitors_ = std::make_unique<KeyAndPointerMonitors>(desktop.eventMonitors, desktop.pointer,
                                                        desktop.workspace, defaults,
                                                        environment_.mainExecutor);
    monitors_->installKeyMonitors(self());
    placeFollowing_ = desktop.pointer->observePlaceChanges(
        [weak = std::weak_ptr<RootCoordinator>(self())] {
            if (auto root = weak.lock()) root->placeDidChange();
        });
}

void RootCoordinator::followTrust() {
    // Every listing checks the trust first: a window manager gone since start makes the panel
    // ask for one as at start, and the permission model watch for one to come.
    std::weak_ptr<RootCoordinator> weak = self();
    listWindowViewModel_
        ->observeState([weak] {
            auto root = weak.lock();
            if (!root) return;
            const ListWindowViewModel::State& state = root->listWindowViewModel_->state();
            if (std::holds_alternative<ListWindowViewModel::Windows>(state)) {
                root->permissionViewModel_->noteTrust(true);
            } else if (needsPermission(state)) {
                root->permissionViewModel_->noteTrust(false);
            }
        })
        .store(trustFollowing_);
    // One that comes (back) lists the windows again, also in a panel showing meanwhile.
    for (platform::Cancellable& observation : permissionViewModel_->observe([weak] {
             auto root = weak.lock();
             if (!root || !root->permissionViewModel_->hasAccessibilityPermissions()) return;
             if (needsPermission(root->listWindowViewModel_->state())) {
                 root->listWindowViewModel_->refresh();
             }
         })) {
        std::move(observation).store(trustFollowing_);
    }
}

std::shared_ptr<RootCoordinator> RootCoordinator::self() {
    return std::static_pointer_cast<RootCoordinator>(shared_from_this());
}

void RootCoordinator::start() {
    if (permissionViewModel_->hasAccessibilityPermissions() &&
        !environment_.defaults->getValue(preferences::needsShowingInstructions())) {
        // Started under a locked screen (by a timer, a script), it shows nothing there.
        if (!environment_.desktop.eventMonitors->keyboardHeldElsewhere()) {
            // What changed since the list was made, which a hidden panel only noted.
            refreshListIfChanged();
            positionAtMouse();
            if (auto panel = mainWindowController_->window()) panel->setAlphaValue(1.0);
            mainWindowController_->showWindow();
            monitors_->installPointerMonitors(self());
        }
        menuManager_->setUp();
        return;
    }
    if (std::shared_ptr<CoordinatorProtocol> onboarding = makeOnboardingCoordinator()) {
        attachWindowDelegate(true, onboarding, environment_.mainExecutor);
        childCoordinators.push_back(onboarding);
        onboarding->start();
    }
    menuManager_->setUp();
}

void RootCoordinator::reopen() { monitors_->showPanel(self()); }

void RootCoordinator::refreshList() { listWindowViewModel_->refresh(); }

void RootCoordinator::refreshListIfChanged() {
    if (listWindowViewModel_->hasUnfollowedChanges()) listWindowViewModel_->refresh();
}

bool RootCoordinator::selectAppIfNone() { return listWindowViewModel_->selectStartingAppIfNone(); }

void RootCoordinator::positionAtMouse() {
    const std::shared_ptr<Window> panel = mainWindowController_->window();
    if (!panel) return;
    const bool wasPositioning = std::exchange(positioning_, true);
    // The panel stays on the pointer's monitor and within what the desktop leaves to windows
    // there: it is measured within that room, then centred, then moved inside it if need be.
    const platform::Pointer::Place place = environment_.desktop.pointer->place();
    placedWithin_ = place.workArea;
    panel->keepWithin(place.workArea);
    const platform::CGPoint pointer = place.location;
    const platform::CGRect frame = panel->frame();
    panel->setFrameOrigin(
        {pointer.x - frame.size.width * 0.5, pointer.y - frame.size.height * 0.5});
    positioning_ = wasPositioning;
    // A change told while the panel was placed (found by the desktop's reading itself) may be
    // newer than the room it was placed in.
    if (!wasPositioning && std::exchange(placeToldWhilePositioning_, false) &&
        environment_.desktop.pointer->place().workArea != placedWithin_) {
        positionAtMouse();
    }
}

void RootCoordinator::panelDidResize() {
    if (positioning_) return;
    // Left where its old size put it, a panel that grew to the screen's width and shrank
    // again would stay at the screen's edge, away from the pointer; one that grew under the
    // pointer would stay as faded as the pointer had left it.
    positionAtMouse();
    if (monitors_) monitors_->updateProximityFade(*this);
}

void RootCoordinator::placeDidChange() {
    if (positioning_) {
        placeToldWhilePositioning_ = true;
        return;
    }
    const std::shared_ptr<Window> panel = mainWindowController_->window();
    if (!panel || !panel->isVisible()) return;
    // The desktop tells of what may have changed the room (a window come that may be a dock):
    // a panel placed again for nothing would leave the row the pointer went for.
    if (environment_.desktop.pointer->place().workArea == placedWithin_) return;
    // Left where the old screen put it, the panel could lie partly or wholly off the new one.
    panelDidResize();
}

void RootCoordinator::bringToFront(const CoordinatorProtocol& coordinator) {
    const std::shared_ptr<WindowController> controller = coordinator.rootController();
    if (!controller) return;
    if (std::shared_ptr<Window> window = controller->window()) {
        activationController_->bringToFront(window);
    }
}

void RootCoordinator::showAbout() {
    if (aboutCoordinator_) {
        bringToFront(*aboutCoordinator_);
        return;
    }
    std::shared_ptr<CoordinatorProtocol> about = makeAboutCoordinator();
    if (!about) return;
    childCoordinators.push_back(about);
    bringToFront(*about);
    aboutCoordinator_ = std::move(about);
}

void RootCoordinator::showSettings() {
    if (settingsCoordinator_) {
        bringToFront(*settingsCoordinator_);
        return;
    }
    std::shared_ptr<CoordinatorProtocol> settings = makeSettingsCoordinator();
    if (!settings) return;
    attachWindowDelegate(true, settings, environment_.mainExecutor);
    childCoordinators.push_back(settings);
    bringToFront(*settings);
    settingsCoordinator_ = std::move(settings);
}

std::shared_ptr<CoordinatorProtocol> RootCoordinator::makeOnboardingCoordinator() {
    std::optional<UserInterface::OnboardingView> view =
        environment_.userInterface->makeOnboardingView();
    if (!view) return nullptr;
    auto coordinator = std::make_shared<OnboardingCoordinator>(
        self(), permissionViewModel_, activationController_, environment_.defaults,
        std::move(view->pages), environment_.mainExecutor, fileViewerName());
    coordinator->setRootController(std::move(view->window));
    return coordinator;
}

std::optional<std::string> RootCoordinator::fileViewerName() const {
    const platform::DesktopServices& desktop = environment_.desktop;
    const std::string identifier = desktop.opener->fileViewerBundleIdentifier();
    if (identifier.empty()) return std::nullopt;
    if (auto url = desktop.bundles->applicationURL(identifier)) {
        if (auto bundle = desktop.bundles->bundle(*url)) {
            if (std::optional<std::string> name = shortBundleName(*bundle)) return name;
        }
    }
    for (const auto& application : desktop.workspace->runningApplications()) {
        if (application->bundleIdentifier() == identifier) return application->localizedName();
    }
    return std::nullopt;
}

std::shared_ptr<CoordinatorProtocol> RootCoordinator::makeAboutCoordinator() {
    const platform::DesktopServices& desktop = environment_.desktop;
    auto makeWindow = [&userInterface = *environment_.userInterface,
                       opener = desktop.opener](const AboutInfo& info) {
        return userInterface.makeAboutWindow(
            info, [opener](const std::string& link) { opener->openURL(link); });
    };
    std::shared_ptr<AboutCoordinator> about = AboutCoordinator::make(
        activationController_, self(), AboutInfo::fromBundle(desktop.bundles->mainBundle()),
        makeWindow, environment_.mainExecutor);
    if (!about->rootController()) return nullptr;
    return about;
}

std::shared_ptr<CoordinatorProtocol> RootCoordinator::makeSettingsCoordinator() {
    const platform::DesktopServices& desktop = environment_.desktop;
    auto viewModel = std::make_shared<SettingsWindowViewModel>(
        interactionController_, updateController_, environment_.defaults);
    auto coordinator = std::make_shared<SettingsCoordinator>(
        self(), viewModel, activationController_, appsMonitor_,
        std::weak_ptr<SettingsCoordinator::Delegate>(self()));
    std::weak_ptr<RootCoordinator> weakSelf = self();
    std::shared_ptr<WindowController> window = environment_.userInterface->makeSettingsWindow({
        .defaults = environment_.defaults,
        .viewModel = std::move(viewModel),
        .loginLaunchController = loginLaunchController(),
        .coordinator = coordinator,
        .bundles = desktop.bundles,
        .pauseShortcutMonitor =
            [weakSelf] {
                auto root = weakSelf.lock();
                return root ? root->monitors_->pauseShortcutMatching() : platform::Cancellable();
            },
        .keyEventMonitors = desktop.eventMonitors,
    });
    if (!window) return nullptr;
    coordinator->setRootController(std::move(window));
    return coordinator;
}

const std::shared_ptr<LoginLaunchController>& RootCoordinator::loginLaunchController() {
    if (!loginLaunchController_) {
        loginLaunchController_ = std::make_shared<LoginLaunchController>(
            environment_.desktop.loginItem, environment_.mainExecutor);
    }
    return loginLaunchController_;
}

void RootCoordinator::checkForUpdates() { updateController_->checkForUpdates(); }

void RootCoordinator::quit() { environment_.userInterface->terminate(); }

void RootCoordinator::raiseWindow(const handwell::Application::Window& window) {
    std::shared_ptr<handwell::Application> parent;
    try {
        parent = window.getParent();
    } catch (const platform::AXError&) {
    }
    if (parent) {
        try {
            parent->setAttribute(AttributeName::frontmost, platform::AXObject{true});
        } catch (const platform::AXError&) {
        }
    }
    try {
        window.performAction(ActionName::raise);
    } catch (const platform::AXError&) {
    }
}

void RootCoordinator::closeWindow(const handwell::Application::Window& window) {
    if (std::shared_ptr<handwell::UIElement> button = window.closeButton()) {
        try {
            button->performAction(ActionName::press);
        } catch (const platform::AXError&) {
        }
    }
    listWindowViewModel_->refresh();
}

void RootCoordinator::toggleMinimize(const handwell::Application::Window& window) {
    try {
        window.setAttribute(AttributeName::minimized, platform::AXObject{!window.isMinimized()});
    } catch (const platform::AXError& error) {
        printLine("Error with minimizing: " + error.description());
    }
    listWindowViewModel_->refresh();
}

void RootCoordinator::toggleZoom(const handwell::Application::Window& window) {
    try {
        if (window.isFullScreen()) {
            window.setAttribute(AttributeName::fullScreen, platform::AXObject{false});
        } else if (std::shared_ptr<handwell::UIElement> button = window.zoomButton()) {
            button->performAction(ActionName::press);
        }
    } catch (const platform::AXError& error) {
        printLine("Something not supported: " + error.description());
    }
    listWindowViewModel_->refresh();
}

platform::Task<void> RootCoordinator::childDidFinish(std::shared_ptr<CoordinatorProtocol> child) {
    platform::Task<void> dropped = CoordinatorProtocol::childDidFinish(child);
    co_await std::move(dropped);
    if (child == settingsCoordinator_) {
        settingsCoordinator_.reset();
    } else if (child == aboutCoordinator_) {
        aboutCoordinator_.reset();
    }
}

platform::Task<void> RootCoordinator::tearDown() {
    mainWindowController_->close();
    monitors_->removeKeyMonitors();
    co_return;
}

}  // namespace quillary
