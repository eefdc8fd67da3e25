#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "Quillary/LoginLaunchController.h"
#include "Quillary/SettingsCoordinator.h"
#include "Quillary/SettingsWindowViewModel.h"
#include "QuillaryUI/Images.h"
#include "QuillaryUI/ShortcutView.h"
#include "platform/desktop/Bundle.h"
#include "platform/desktop/KeyboardLayout.h"

namespace quillary::ui {

// The settings window's content, in two tabs. "General": the activation shortcut (recorded at
// once into the model, which stores it), launch at login (disabled while a change is in
// flight) and the hidden applications, each with "Unhide". "Updates": automatic checks, the
// release channel ("Official Release" stores "default", "Beta" "staging") and "Check Now".
// It redraws after every preference change, every change of the model's shortcut and of the
// login controller's activity. Main thread only.
class SettingsWindowView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        // Where hidden applications are installed, and their icons.
        std::shared_ptr<const platform::Bundles> bundles;
        const Images* images = nullptr;
        // The pause the shortcut recorder holds while it records.
        std::function<platform::Cancellable()> pauseShortcutMonitor;
        // Where the recorder takes the keys it records from (ShortcutRecorder).
        std::shared_ptr<platform::EventMonitors> keyEventMonitors;
        // How the recorder names the keys; as on a US keyboard when absent.
        std::shared_ptr<const platform::KeyboardLayout> keyboardLayout;
    };

    // The recorder's configuration in this window.
    static ShortcutView::Configuration shortcutConfiguration();

    // The coordinator answers "Unhide" and "Check Now"; the view does not keep it alive.
    SettingsWindowView(std::shared_ptr<corvalo::DefaultsManager> defaults,
                       std::shared_ptr<SettingsWindowViewModel> vm,
                       std::shared_ptr<LoginLaunchController> loginLaunchController,
                       std::weak_ptr<SettingsWindowCoordinator> coordinator, Services services,
                       QWidget* parent = nullptr);

    // Reads everything shown anew.
    void refresh();

    bool isRecording() const { return isRecording_; }
    QTabWidget* tabs() const { return tabs_; }
    ShortcutView* shortcutView() const { return shortcutView_; }
    QCheckBox* launchAtLoginSwitch() const { return launchAtLogin_; }
    QToolButton* hiddenAppsDisclosure() const { return hiddenDisclosure_; }
    QGroupBox* hiddenAppsBox() const { return hiddenBox_; }
    QCheckBox* automaticChecksSwitch() const { return automaticChecks_; }
    QComboBox* releaseChannelPicker() const { return releaseChannel_; }
    QPushButton* checkNowButton() const { return checkNow_; }
    // The bundle identifiers of the listed hidden applications, in order.
    const std::vector<std::string>& hiddenAppRows() const { return hiddenRows_; }
    // The "Unhide" button of a listed application; null when it is not listed.
    QPushButton* unhideButton(const std::string& bundleIdentifier) const;

private:
    QWidget* makeGeneralTab();
    QWidget* makeUpdatesTab();
    void refreshHiddenApps();

    std::shared_ptr<corvalo::DefaultsManager> defaults_;
    std::shared_ptr<SettingsWindowViewModel> vm_;
    std::shared_ptr<LoginLaunchController> loginLaunchController_;
    std::weak_ptr<SettingsWindowCoordinator> coordinator_;
    Services services_;
    bool isRecording_ = false;

    QTabWidget* tabs_ = nullptr;
    ShortcutView* shortcutView_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QToolButton* hiddenDisclosure_ = nullptr;
    QGroupBox* hiddenBox_ = nullptr;
    QWidget* hiddenList_ = nullptr;
    std::vector<std::string> hiddenRows_;
    QCheckBox* automaticChecks_ = nullptr;
    QComboBox* releaseChannel_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    platform::CancellableBag observations_;
};

}  // namespace quillary::ui
