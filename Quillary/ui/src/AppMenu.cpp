#include "QuillaryUI/AppMenu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>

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

int AppMenuButton::arrowWidth() const {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
}

QSize AppMenuButton::sizeHint() const {
    return QToolButton::sizeHint() + QSize(arrowWidth(), 0);
}

void AppMenuButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The button with its arrow over the whole width, then the label in what the arrow leaves.
    QStyleOptionToolButton frame = option;
    frame.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, frame);
    QStyleOptionToolButton label = option;
    label.rect = option.rect.adjusted(0, 0, -arrowWidth(), 0);
    painter.drawControl(QStyle::CE_ToolButtonLabel, label);
}

}  // namespace quillary::ui
