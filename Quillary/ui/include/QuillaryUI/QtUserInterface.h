#pragma once

#include <QApplication>
#include <functional>
#include <memory>

#include "Quillary/AppDelegate.h"
#include "Quillary/UserInterface.h"
#include "QuillaryUI/Images.h"
#include "QuillaryUI/ListWindowView.h"
#include "QuillaryUI/QtWindow.h"

namespace quillary::ui {

// The application's windows in Qt Widgets. Main thread only; made after the application
// object and kept while its loop runs.
class QtUserInterface : public UserInterface {
public:
    // `images` resolves the application's images, assets from its bundle's resources.
    explicit QtUserInterface(std::shared_ptr<const Images> images);

    const Images& images() const { return *images_; }

    // A tool window titled "Quillary" that stays on top, shows without
    // activating the application, never takes the keyboard and takes the size of its content.
    std::shared_ptr<WindowController> makeListPanel() override;
    void setListPanelContent(WindowController& panel, ListPanelContent content) override;
    std::shared_ptr<StatusItem> makeStatusItem() override;

    // None of these windows is part of this build yet: the root leaves them out.
    std::shared_ptr<CoordinatorProtocol> makeOnboardingCoordinator(RootCoordinator& root) override;
    std::shared_ptr<CoordinatorProtocol> makeAboutCoordinator(RootCoordinator& root) override;
    std::shared_ptr<CoordinatorProtocol> makeSettingsCoordinator(RootCoordinator& root) override;

    // Asks the Qt loop to end; asked before it runs, it ends as soon as it starts.
    void terminate() override;

    // The list view inside a panel made here; null for any other controller.
    static ListWindowView* listView(const WindowController& panel);

private:
    std::shared_ptr<const Images> images_;
};

// Runs the application: once the Qt loop has started, tells the delegate that the launch
// will finish and then that it did, and returns the loop's exit status when it ends. Closing
// windows never ends the loop: the application lives in its status item and its chord.
int runApplication(QApplication& application, AppDelegate& delegate);

}  // namespace quillary::ui
