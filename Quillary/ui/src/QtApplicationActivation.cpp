#include "QuillaryUI/QtApplicationActivation.h"

#include <QApplication>
#include <QWidget>

namespace quillary::ui {

bool QtApplicationActivation::setActivationPolicy(platform::ActivationPolicy policy) {
    const auto raw = static_cast<std::int64_t>(policy);
    if (raw < 0 || raw > 2) return false;
    policy_ = policy;
    return true;
}

void QtApplicationActivation::activate() {
    // The window that has the keyboard within the application, else any ordinary one shown.
    QWidget* chosen = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (chosen) break;
        if (window->isVisible() && !window->testAttribute(Qt::WA_ShowWithoutActivating) &&
            !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) &&
            window->windowType() != Qt::Popup) {
            chosen = window;
        }
    }
    if (chosen) chosen->activateWindow();
}

bool QtApplicationActivation::isActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

}  // namespace quillary::ui
