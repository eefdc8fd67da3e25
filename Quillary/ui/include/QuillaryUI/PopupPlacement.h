#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

namespace quillary::ui {

// Where a popup of a size goes inside an area of the screen, next to what opened it; a popup
// larger than the area keeps its top-left corner in it.
namespace popupPlace {

// A menu dropping from a widget (`opener`, in global coordinates): under it, left edges
// aligned, or above it where the room under it is too small and above is not.
QRect menuUnder(const QRect& opener, QSize size, const QRect& area);
// A submenu of the entry `entry` of the menu `menu`: beside the menu, the entry's top level
// with its own, on the right, or on the left where the room on the right is too small;
// `overlap` is how far a submenu reaches over its menu (the style's, often none).
QRect submenuBeside(const QRect& menu, const QRect& entry, QSize size, int overlap,
                    const QRect& area);
// A tooltip asked for at the pointer: below it and to its right as the toolkit's own, or
// above it or to its left where there is no room.
QRect tooltipAt(QPoint pointer, QSize size, const QRect& area);

}  // namespace popupPlace

// Opens the popups of one window (its menus, their submenus and its widgets' tooltips) inside
// the area the window keeps to, each next to what opened it (popupPlace). The toolkit keeps a
// popup within what it takes for the screen, which, where a monitor is known to Xinerama alone,
// is another monitor or all of them: a menu of a panel on the second monitor would open on the
// first. Made as a child of the window; it watches the application's popups only while the
// window shows. Main thread only.
class PopupPlacement final : public QObject {
public:
    // `area` answers the area, in global coordinates, that the window keeps to now; while it
    // answers nothing the toolkit's own placement stands.
    PopupPlacement(QWidget* window, std::function<std::optional<QRect>()> area);
    ~PopupPlacement() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the popup was opened from within the window: one of its menus or submenus, or
    // a tooltip of one of its widgets.
    bool opensFromWindow(const QWidget* popup) const;
    // Moves the popup to its place, as it shows and whenever the toolkit moves it.
    void place(QWidget* popup);
    void watchApplication(bool watch);

    QWidget* window_;
    std::function<std::optional<QRect>()> area_;
    // Where the pointer was when a widget of the window last asked for its tooltip.
    std::optional<QPoint> tooltipPointer_;
    bool watching_ = false;
    bool placing_ = false;
};

}  // namespace quillary::ui
