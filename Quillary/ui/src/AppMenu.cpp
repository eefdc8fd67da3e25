#include "QuillaryUI/AppMenu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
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
