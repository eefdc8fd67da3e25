#include "QuillaryUI/AppMenu.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QWindow>
#include <vector>

#include "SharedStyle.h"

namespace quillary::ui {
namespace {

// The toolkit's style (Fusion) draws an entry's submenu arrow from a pixmap it keeps in the
// application's pixmap cache under, among others, the identity of the palette it is handed;
// for the highlighted entry it hands over a palette it has just recoloured, a new identity at
// every paint. Each paint of a highlighted entry, with every switch of application through the
// menu, would leave another arrow in that cache until the cache is full, megabytes later.
// Drawn here with one palette for each colour of arrow, made once for the menu's palette, the
// arrows of every paint are the few already cached.
class SteadyArrowStyle final : public ApplicationStyleProxy {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if ((element != PE_IndicatorArrowRight && element != PE_IndicatorArrowLeft) || !widget) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOption steady = *option;
        steady.palette = paletteFor(widget->palette(), option->palette.windowText().color());
        QProxyStyle::drawPrimitive(element, &steady, painter, widget);
    }

private:
    const QPalette& paletteFor(const QPalette& menu, const QColor& arrow) const {
        if (menu.cacheKey() != menu_.cacheKey()) {
            menu_ = menu;
            arrows_.clear();
        }
        for (const QPalette& palette : arrows_) {
            if (palette.windowText().color() == arrow) return palette;
        }
        QPalette palette = menu;
        palette.setColor(QPalette::WindowText, arrow);
        arrows_.push_back(palette);
        return arrows_.back();
    }

    mutable QPalette menu_;
    mutable std::vector<QPalette> arrows_;
};

}  // namespace

AppMenu::AppMenu(QWidget* parent) : QMenu(parent) { setStyle(sharedStyle<SteadyArrowStyle>()); }

void AppMenu::showEvent(QShowEvent* event) {
    // The toolkit connects the focused window's focus object to the application each time the
    // window takes the focus, and takes that connection back when another window takes it. A
    // menu closes, on a choice as on Escape, by destroying its native window, which gives the
    // focus up without that: each opening would add one more connection to the menu's window
    // for good, each called at every change of its focus object. Those of the openings before
    // go as it opens again, before its window takes the focus; the toolkit makes the one this
    // opening needs.
    if (QWindow* window = windowHandle(); window && QGuiApplication::focusWindow() != window) {
        QObject::disconnect(window, &QWindow::focusObjectChanged, qApp, nullptr);
    }
    QMenu::showEvent(event);
}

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
