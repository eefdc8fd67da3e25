#pragma once

#include <QMenu>

namespace quillary::ui {

// A menu whose entries with a submenu are also commands: clicking such an entry, or pressing
// Return on it, triggers its action (and closes the menu) instead of only opening the
// submenu. The panel's application menu uses it: an application's entry selects the
// application, its submenu regroups it.
class AppMenu final : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Closes the menu, then triggers the action. False when it has no submenu.
    bool chooseSubmenuEntry(QAction* action);
};

}  // namespace quillary::ui
