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
// shows the same state. Main thread only.
class PermissionRequestView final : public QWidget {
    Q_OBJECT

public:
    // `relaunch` starts the relaunch of the application.
    PermissionRequestView(std::shared_ptr<PermissionRequestViewModel> viewModel,
                          std::function<void()> relaunch, QWidget* parent = nullptr);

    QPushButton* permissionButton() const { return permissionButton_; }
    QPushButton* relaunchButton() const { return relaunchButton_; }
    // The seal's symbol now: "checkmark.seal.fill" (green) or "xmark.seal.fill" (red).
    std::string sealSymbol() const;

private:
    class Seal;

    void showState();

    std::shared_ptr<PermissionRequestViewModel> viewModel_;
    Seal* seal_ = nullptr;
    QPushButton* permissionButton_ = nullptr;
    QPushButton* relaunchButton_ = nullptr;
    platform::CancellableBag observations_;
};

}  // namespace quillary::ui
