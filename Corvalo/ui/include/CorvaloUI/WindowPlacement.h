#pragma once

#include <QObject>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

namespace corvalo {

// The area, in global coordinates, a window opens in: the part of the monitor under the
// pointer that the desktop leaves to windows. Nothing when it cannot be told.
using OpeningArea = std::function<std::optional<QRect>()>;

// The place of a frame of `size` centred in `area`, shifted the least to lie inside it; a
// frame larger than the area keeps its top-left corner in it.
QRect centredIn(QSize size, const QRect& area);
// `frame` moved the least to lie inside `area`, as centredIn keeps a frame.
QRect keptInside(QRect frame, const QRect& area);

// Where a top-level window of ours opens and what fills the area it is given. Made as a child
// of the window, it watches it:
// - As the window shows, it is centred in the area `area` answers then (the toolkit's screen
//   under the pointer when it answers nothing, which misses monitors that Xinerama alone
//   describes). The place is set before the window maps, as a position of the program's own
//   (WM_NORMAL_HINTS): a window manager that keeps such a position (dwm, or no window manager
//   at all) shows it there, one that places windows itself may still.
// - When the window's own content changes its size while it shows (the onboarding's next
//   page, a message box measuring its texts), it grows or shrinks around its centre, inside
//   that area. A size the window manager gives it is the window manager's business.
// - Its native window's background is the palette's window colour: a window of a fixed size
//   that a tiling window manager stretches, whose toolkit keeps to the size it asked for,
//   shows that colour on the rest of its area, never what was on the screen before.
// Main thread only.
class WindowPlacement final : public QObject {
public:
    WindowPlacement(QWidget* window, OpeningArea area);
    ~WindowPlacement() override;

    // The area the window was last centred in, while it shows.
    std::optional<QRect> openedIn() const { return openedIn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void fillBackground();

    QWidget* window_;
    OpeningArea area_;
    std::optional<QRect> openedIn_;
    // While the window is moved from here: its own moves are no changes to follow.
    bool placing_ = false;
};

}  // namespace corvalo
