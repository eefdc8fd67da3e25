#pragma once

#include <memory>

#include "Quillary/Coordinator.h"
#include "Quillary/ListWindowContent.h"
#include "Quillary/ListWindowViewModel.h"
#include "Quillary/MenuBarManager.h"
#include "Quillary/PermissionRequestViewModel.h"
#include "Quillary/Window.h"

namespace quillary {

class RootCoordinator;

// What the root coordinator asks of the toolkit: its windows, its status item, the child
// coordinators with their windows, and the end of the run. The program supplies the Qt
// implementation; tests of the coordinator's logic supply fakes. Main thread only.
class UserInterface {
public:
    // The models the list panel shows and where its actions go.
    struct ListPanelContent {
        std::shared_ptr<ListWindowViewModel> list;
        std::shared_ptr<PermissionRequestViewModel> permission;
        // Clicked rows and row buttons; not owned (the root owns the panel).
        std::weak_ptr<ListRowCoordinator> coordinator;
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

    // The child coordinators, each with its window controller made and, for the about window,
    // its window delegate attached; none is started or shown. Nothing when this build has no
    // such window: the root then leaves that step out.
    virtual std::shared_ptr<CoordinatorProtocol> makeOnboardingCoordinator(RootCoordinator& root) = 0;
    virtual std::shared_ptr<CoordinatorProtocol> makeAboutCoordinator(RootCoordinator& root) = 0;
    virtual std::shared_ptr<CoordinatorProtocol> makeSettingsCoordinator(RootCoordinator& root) = 0;

    // Ends the application's event loop; the process then exits.
    virtual void terminate() = 0;
};

}  // namespace quillary
