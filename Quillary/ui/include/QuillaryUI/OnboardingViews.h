#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Quillary/OnboardingCoordinator.h"
#include "Quillary/PermissionRequestViewModel.h"
#include "QuillaryUI/PermissionRequestView.h"
#include "platform/desktop/KeyboardLayout.h"

namespace quillary::ui {

// The onboarding's permissions page: a welcome, naming the desktop's file manager when there
// is one, above the two steps to the accessibility permission.
class OnboardWindowPermissionsView final : public QWidget {
    Q_OBJECT

public:
    // `relaunch` starts the relaunch of the application.
    OnboardWindowPermissionsView(std::shared_ptr<PermissionRequestViewModel> permissionVM,
                                 const QPixmap& appIcon, std::function<void()> relaunch,
                                 const std::optional<std::string>& fileViewerName = std::nullopt,
                                 QWidget* parent = nullptr);

    PermissionRequestView* permissionView() const { return permissionView_; }
    // The line under the welcome that names the file manager.
    static QString welcomeCaption(const QString& fileViewerName);

private:
    PermissionRequestView* permissionView_ = nullptr;
};

// The onboarding's instructions page: the activation shortcut and "OK", which finishes the
// onboarding.
class OnboardWindowInstructionsView final : public QWidget {
    Q_OBJECT

public:
    OnboardWindowInstructionsView(const std::string& keyboardShortcut,
                                  std::weak_ptr<OnboardingCoordinator> coordinator,
                                  const QPixmap& appIcon, QWidget* parent = nullptr);

    QLabel* instructionsLabel() const { return instructions_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLabel* instructions_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Puts the onboarding's pages into its window.
class QtOnboardingPages final : public OnboardingPages {
public:
    // `keyboardLayout` names the shortcut's keys; as on a US keyboard when absent.
    QtOnboardingPages(QPixmap appIcon, std::function<void()> relaunch,
                      std::shared_ptr<const platform::KeyboardLayout> keyboardLayout = nullptr)
        : appIcon_(std::move(appIcon)),
          relaunch_(std::move(relaunch)),
          keyboardLayout_(std::move(keyboardLayout)) {}

    void showPermissionsPage(WindowController& controller,
                             std::shared_ptr<PermissionRequestViewModel> permission,
                             const std::optional<std::string>& fileViewerName) override;
    void showInstructionsPage(WindowController& controller,
                              const std::optional<platform::Shortcut>& keyboardShortcut,
                              std::weak_ptr<OnboardingCoordinator> coordinator) override;

private:
    QPixmap appIcon_;
    std::function<void()> relaunch_;
    std::shared_ptr<const platform::KeyboardLayout> keyboardLayout_;
};

// The page shown in a window made for the onboarding, or null.
QWidget* onboardingPage(const WindowController& controller);

}  // namespace quillary::ui
