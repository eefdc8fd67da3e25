#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

#include "CorvaloUI/QtWindow.h"
#include "CorvaloUI/WindowPlacement.h"
#include "Quillary/AppDelegate.h"
#include "Quillary/UserInterface.h"
#include "QuillaryUI/Images.h"
#include "QuillaryUI/ListWindowView.h"
#include "platform/desktop/EventMonitors.h"
#include "platform/desktop/KeyboardLayout.h"

namespace quillary::ui {

// The application's windows in Qt Widgets. Main thread only; made after the application
// object and kept while its loop runs.
class QtUserInterface : public UserInterface {
public:
    // `images` resolves the application's images, assets from its bundle's resources;
    // `keyboardLayout` names the keys of shortcuts (as on a US keyboard when absent); the
    // windows open centred on the monitor under `pointer` (on the toolkit's screen under the
    // pointer when absent).
    explicit QtUserInterface(std::shared_ptr<const Images> images,
                             std::shared_ptr<const platform::KeyboardLayout> keyboardLayout = nullptr,
                             std::shared_ptr<const platform::Pointer> pointer = nullptr);

    const Images& images() const { return *images_; }

    // An undecorated tool window titled "Quillary" that stays on top, shows without
    // activating the application, never takes the keyboard and takes the size of its content.
    std::shared_ptr<WindowController> makeListPanel() override;
    void setListPanelContent(WindowController& panel, ListPanelContent content) override;
    std::shared_ptr<StatusItem> makeStatusItem() override;

    // The onboarding, about and settings windows are dialogs of the size of their content,
    // centred on the monitor under the pointer as they show and, when their content changes
    // their size, around their centre.
    // The onboarding window: titled "Quillary", with no close button; its page is set when
    // the coordinator starts.
    std::optional<OnboardingView> makeOnboardingView() override;
    // The about window, titled "About " and the name, closable, neither resizable nor
    // minimisable.
    std::shared_ptr<WindowController> makeAboutWindow(
        const AboutInfo& info, std::function<void(const std::string&)> openLink) override;
    // The settings window, titled "Settings", closable, above other windows.
    std::shared_ptr<WindowController> makeSettingsWindow(SettingsWindowContent content) override;

    // Asks the Qt loop to end; asked before it runs, it ends as soon as it starts.
    void terminate() override;

    // Starts Lazarel from the application's bundle and ends the application; when Lazarel
    // cannot start, or could not open the bundle again, the failure is printed and shown in a
    // message box, and the application runs on.
    void relaunch();
    // The message box of the last relaunch that failed, while it shows.
    QMessageBox* relaunchFailure() const { return relaunchFailure_; }
    // The application's icon, as its windows show it.
    QPixmap appIcon() const;

    // The list view inside a panel made here; null for any other controller.
    static ListWindowView* listView(const WindowController& panel);
    // The content view of a window made here (the onboarding's page, the about or settings
    // view); null for any other controller.
    static QWidget* contentView(const WindowController& controller);

private:
    std::shared_ptr<const Images> images_;
    std::shared_ptr<const platform::KeyboardLayout> keyboardLayout_;
    corvalo::OpeningArea openingArea_;
    QPointer<QMessageBox> relaunchFailure_;
};

// Runs the application: once the Qt loop has started, tells the delegate that the launch
// will finish and then that it did, and returns the loop's exit status when it ends. Closing
// windows never ends the loop: the application lives in its status item and its chord.
int runApplication(QApplication& application, AppDelegate& delegate);

}  // namespace quillary::ui
