/*
 * Keeps menus, submenus and tooltips opened from one window inside an area supplied by the caller.
 * The popupPlace functions are pure geometry. PopupPlacement watches the whole application only
 * while the window shows, and on each Show or Move of a visible popup whose parent chain reaches
 * the window, it recomputes the popup's position and moves it.
 */
#include "QuillaryUI/PopupPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMenu>
#include <QStyle>
#include <algorithm>
#include <utility>

namespace quillary::ui {
namespace popupPlace {
namespace {

// The toolkit's tooltip stands this far right of and below the pointer (the height of its
// default cursor), and flips to this far left of or above it.
constexpr QPoint tooltipOffset{2, 16};
constexpr QPoint tooltipFlip{4, 24};

// Clamps each axis into the area, favouring the left or top edge when the popup is larger than the
// area; for example, with area right 99, width 30 and left 80, left becomes min(80, 70) = 70.
QRect shiftedInside(QRect placed, const QRect& area) {
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    return placed;
}

}  // namespace

// The popup flips above the opener only when it fits there and does not fit below; otherwise it
// stays below and is shifted inside.
QRect menuUnder(const QRect& opener, QSize size, const QRect& area) {
    QRect placed(QPoint(opener.left(), opener.bottom() + 1), size);
    const bool roomUnder = placed.bottom() <= area.bottom();
    const bool roomAbove = opener.top() - size.height() >= area.top();
    if (!roomUnder && roomAbove) placed.moveBottom(opener.top() - 1);
    return shiftedInside(placed, area);
}

// Places the submenu right of the menu, offset by overlap and aligned to the entry's top, and
// flips it to the left side when it runs past the area's right edge.
QRect submenuBeside(const QRect& menu, const QRect& entry, QSize size, int overlap,
                    const QRect& area) {
    QRect placed(QPoint(menu.right() + 1 + overlap, entry.top()), size);
    if (placed.right() > area.right()) placed.moveRight(menu.left() - 1 - overlap);
    return shiftedInside(placed, area);
}

// For example, pointer (500,300), size 100x20 and area right 550 give left 502 and right 601,
// which exceeds 550, so left becomes 502 - 4 - 100 = 398.
QRect tooltipAt(QPoint pointer, QSize size, const QRect& area) {
    QRect placed(pointer + tooltipOffset, size);
    if (placed.right() > area.right()) placed.moveLeft(placed.left() - tooltipFlip.x() - size.width());
    if (placed.bottom() > area.bottom()) placed.moveTop(placed.top() - tooltipFlip.y() - size.height());
    return shiftedInside(placed, area);
}

}  // namespace popupPlace

PopupPlacement::PopupPlacement(QWidget* window, std::function<std::optional<QRect>()> area)
    : QObject(window), window_(window), area_(std::move(area)) {
    window_->installEventFilter(this);
    // A window that is already visible sends no Show event, so watching starts here.
    if (window_->isVisible()) watchApplication(true);
}

PopupPlacement::~PopupPlacement() { watchApplication(false); }

void PopupPlacement::watchApplication(bool watch) {
    // The guard keeps exactly one application filter installed while watching_ is true; without an
    // application object nothing is done.
    if (watch == watching_ || !qApp) return;
    watching_ = watch;
    if (watch) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool PopupPlacement::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == window_) {
        // Popups of the window open only while it shows.
        if (type == QEvent::Show) watchApplication(true);
        if (type == QEvent::Hide) watchApplication(false);
        return false;
    }
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::ToolTip) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::ToolTip) {
        // Records the pointer only for tooltips asked for inside the window; the value is kept for
        // later tooltips.
        if (widget->window() == window_) tooltipPointer_ = static_cast<QHelpEvent*>(event)->globalPos();
        return false;
    }
    const Qt::WindowType kind = widget->windowType();
    if ((kind == Qt::Popup || kind == Qt::ToolTip) && widget->isVisible() && opensFromWindow(widget)) {
        place(widget);
    }
    return false;
}

bool PopupPlacement::opensFromWindow(const QWidget* popup) const {
    for (const QWidget* owner = popup->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner == window_) return true;
    }
    return false;
}

void PopupPlacement::place(QWidget* popup) {
    // Moving it tells of the move again.
    if (placing_) return;
    const std::optional<QRect> area = area_();
    if (!area || !area->isValid()) return;
    const QSize size = popup->size();
    QRect placed;
    if (popup->windowType() == Qt::ToolTip) {
        placed = popupPlace::tooltipAt(tooltipPointer_.value_or(QCursor::pos()), size, *area);
    } else if (auto* menu = qobject_cast<QMenu*>(popup->parentWidget())) {
        const auto actions = menu->actions();
        const auto entry = std::find_if(actions.begin(), actions.end(),
                                        [popup](QAction* action) { return action->menu() == popup; });
        if (entry == actions.end()) return;
        // actionGeometry is in menu coordinates, so it is translated to global coordinates by the
        // menu's origin.
        const QRect entryRect = menu->actionGeometry(*entry).translated(menu->mapToGlobal(QPoint(0, 0)));
        const int overlap = popup->style()->pixelMetric(QStyle::PM_SubMenuOverlap, nullptr, popup);
        placed = popupPlace::submenuBeside(menu->frameGeometry(), entryRect, size, overlap, *area);
    } else if (QWidget* opener = popup->parentWidget()) {
        placed = popupPlace::menuUnder(QRect(opener->mapToGlobal(QPoint(0, 0)), opener->size()), size,
                                       *area);
    }
    // A null rect means no case matched, for example a popup without a parent; an unchanged
    // position skips a move that would raise yet another Move event.
    if (placed.isNull() || placed.topLeft() == popup->pos()) return;
    placing_ = true;
    popup->move(placed.topLeft());
    placing_ = false;
}

}  // namespace quillary::ui
