#include "QuillaryUI/AppMenu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace quillary::ui {

void AppMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && chooseSubmenuEntry(actionAt(event->position().toPoint()))) {
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void AppMenu::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        chooseSubmenuEntry(activeAction())) {
        return;
    }
    QMenu::keyPressEvent(event);
}

bool AppMenu::chooseSubmenuEntry(QAction* action) {
    if (!action || !action->isEnabled() || !QMenu::menuInAction(action)) return false;
    // Triggering may rebuild the view that owns this menu: the action is kept for the call.
    QPointer<QAction> chosen = action;
    close();
    if (chosen) chosen->trigger();
    return true;
}

}  // namespace quillary::ui
