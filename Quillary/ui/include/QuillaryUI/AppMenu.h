#pragma once

#include <QMenu>
#include <QToolButton>

namespace quillary::ui {

// A menu whose entries with a submenu are also commands: clicking such an entry, or pressing
// Return on it, triggers its action (and closes the menu) instead of only opening the
// submenu. The panel's application menu uses it: an application's entry selects the
// application, its submenu regroups it. Drawing it any number of times adds nothing for good
// to the toolkit's pixmap cache (see SteadyArrowStyle in AppMenu.cpp), and opening it any
// number of times leaves nothing of the earlier openings connected to its window.
class AppMenu final : public QMenu {
    Q_OBJECT

public:
    explicit AppMenu(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Closes the menu, then triggers the action. False when it has no submenu.
    bool chooseSubmenuEntry(QAction* action);
};

// The button that opens the application menu: its label, and beside it, not under its end as
// a plain tool button's, the arrow that says a menu drops down.
class AppMenuButton final : public QToolButton {
    Q_OBJECT

public:
    using QToolButton::QToolButton;

    // Wider by the arrow (the least size follows: a tool button's is its size hint).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The room the arrow takes at the button's end.
    int arrowWidth() const;
};

}  // namespace quillary::ui
