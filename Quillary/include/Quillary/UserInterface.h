#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Corvalo/DefaultsManager.h"
#include "Quillary/AboutCoordinator.h"
#include "Quillary/ListWindowContent.h"
#include "Quillary/ListWindowViewModel.h"
#include "Quillary/LoginLaunchController.h"
#include "Quillary/MenuBarManager.h"
#include "Quillary/OnboardingCoordinator.h"
#include "Quillary/PermissionRequestViewModel.h"
#include "Quillary/SettingsCoordinator.h"
#include "Quillary/SettingsWindowViewModel.h"
#include "Quillary/Window.h"
#include "platform/values/Cancellable.h"
#include "platform/desktop/Bundle.h"
#include "platform/desktop/EventMonitors.h"

namespace quillary {

// What the core asks of the toolkit: the views of its windows and its status item, each over
// the models the core made and sending its actions where the core says, and the end of the
// run. The toolkit makes no coordinator and no model. The program supplies the Qt
// implementation; tests of the coordinators' logic supply fakes. Main thread only.
class UserInterface {
public:
    // The models the list panel shows and where its actions go.
    struct ListPanelContent {
        std::shared_ptr<ListWindowViewModel> list;
        std::shared_ptr<PermissionRequestViewModel> permission;
        // Clicked rows and row buttons; not owned (the root owns the panel).
        std::weak_ptr<ListRowCoordinator> coordinator;
        // Where the panel, which never takes the keyboard, hears the keys that scroll it.
        std::shared_ptr<platform::EventMonitors> keyEventMonitors;
    };

    // The onboarding's window, hidden, and the pages that fill it when its coordinator asks.
    struct OnboardingView {
        std::shared_ptr<WindowController> window;
        std::shared_ptr<OnboardingPages> pages;
    };

    // What the settings window shows and edits, and where its commands go.
    struct SettingsWindowContent {
        std::shared_ptr<corvalo::DefaultsManager> defaults;
        std::shared_ptr<SettingsWindowViewModel> viewModel;
        // The run's one door to the login items.
        std::shared_ptr<LoginLaunchController> loginLaunchController;
        // "Unhide" and "Check Now"; not owned (the root owns the settings coordinator).
        std::weak_ptr<SettingsWindowCoordinator> coordinator;
        // Where hidden applications are installed.
        std::shared_ptr<const platform::Bundles> bundles;
        // The pause the shortcut recorder holds while it records.
        std::function<platform::Cancellable()> pauseShortcutMonitor;
        // Where the recorder takes the keys it records from.
        std::shared_ptr<platform::EventMonitors> keyEventMonitors;
    };

    virtual ~UserInterface() = default;

    // The list panel, hidden, and its controller: a floating window titled "Quillary" that
    // stays above other windows, shows without activating the application, never takes the
    // keyboard, and takes the size of its content.
    virtual std::shared_ptr<WindowController> makeListPanel() = 0;
    // Makes the list view (with its permission request view) the panel's content.
    virtual void setListPanelContent(WindowController& panel, ListPanelContent content) = 0;
    // The application's status item, without image or menu yet.
    virtual std::shared_ptr<StatusItem> makeStatusItem() = 0;

    // The child windows, hidden, with their views. Nothing when this build has no such
    // window: the root then leaves that step out.
    virtual std::optional<OnboardingView> makeOnboardingView() = 0;
    // The about window showing `info`; a click on the credit's link goes to `openLink`.
    virtual std::shared_ptr<WindowController> makeAboutWindow(
        const AboutInfo& info, std::function<void(const std::string&)> openLink) = 0;
    virtual std::shared_ptr<WindowController> makeSettingsWindow(SettingsWindowContent content) = 0;

    // Ends the application's event loop; the process then exits.
    virtual void terminate() = 0;
};

}  // namespace quillary
