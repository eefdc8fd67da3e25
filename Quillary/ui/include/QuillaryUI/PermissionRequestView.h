#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "Quillary/PermissionRequestViewModel.h"

namespace quillary::ui {

// The two steps to the accessibility permission: "Step 1" asks for it (a seal shows whether
// it is granted), "Step 2" relaunches the application, possible once the permission is
// granted to a process started without it. It follows the shared model, so every view of it
// shows the same state. On this desktop the permission is an EWMH window manager that runs:
// the first step's button looks for one at once, and the explanation above it then says what
// was found and what is looked for. Main thread only.
class PermissionRequestView final : public QWidget {
    Q_OBJECT

public:
    // `relaunch` starts the relaunch of the application.
    PermissionRequestView(std::shared_ptr<PermissionRequestViewModel> viewModel,
                          std::function<void()> relaunch, QWidget* parent = nullptr);

    QPushButton* permissionButton() const { return permissionButton_; }
    // What the first step needs, and once its button was pressed, what it found.
    QLabel* explanation() const { return explanation_; }
    QPushButton* relaunchButton() const { return relaunchButton_; }
    // The seal's symbol now: "checkmark.seal.fill" (green) or "xmark.seal.fill" (red).
    std::string sealSymbol() const;

private:
    class Seal;

    void showState();

    std::shared_ptr<PermissionRequestViewModel> viewModel_;
    Seal* seal_ = nullptr;
    QLabel* explanation_ = nullptr;
    QPushButton* permissionButton_ = nullptr;
    QPushButton* relaunchButton_ = nullptr;
    platform::CancellableBag observations_;
};

}  // namespace quillary::ui
