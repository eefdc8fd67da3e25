// Where the panel's popups open inside the area the panel keeps to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>

#include "QuillaryUI/PopupPlacement.h"

namespace quillary::ui {
namespace {

// A monitor right of the toolkit's only screen, as Xinerama alone may describe it.
const QRect area(2000, 100, 1000, 700);

TEST(PopupPlacement, EachPopupOpensNextToWhatOpenedItInsideTheArea) {
    struct Case {
        const char* what;
        QRect expected;
        QRect placed;
    };
    const QSize menu(200, 300);
    // The area spans x 2000 to 3000 and y 100 to 800. Under the button at y 700 there is no room
    // (721 + 300 > 800), so the menu goes above (700 − 300 = 400). For the button spanning y 350
    // to 550, neither below (850) nor above (50) fits, so the menu is shifted to 800 − 300 = 500.
    // The button at x 2950 puts the menu at 3000 − 200 = 2800. The submenu starts at the menu's
    // right() of 2599, or ends at 2800 on the left. The tooltip is at the pointer plus (2, 16).
    const Case cases[] = {
        {"a menu under its button", QRect(2400, 221, 200, 300),
         popupPlace::menuUnder(QRect(2400, 200, 80, 21), menu, area)},
        {"above it where there is no room under it", QRect(2400, 400, 200, 300),
         popupPlace::menuUnder(QRect(2400, 700, 80, 21), menu, area)},
        {"under it, shifted, where above has no room either", QRect(2400, 500, 200, 300),
         popupPlace::menuUnder(QRect(2400, 350, 80, 200), menu, area)},
        {"its right edge in the area", QRect(2800, 221, 200, 300),
         popupPlace::menuUnder(QRect(2950, 200, 40, 21), menu, area)},
        {"a submenu right of its menu, level with its entry", QRect(2599, 250, 200, 300),
         popupPlace::submenuBeside(QRect(2400, 200, 200, 400), QRect(2401, 250, 198, 22), menu,
                                   -1, area)},
        {"left of it where there is no room on the right", QRect(2601, 250, 200, 300),
         popupPlace::submenuBeside(QRect(2800, 200, 200, 400), QRect(2801, 250, 198, 22), menu,
                                   -1, area)},
        {"a tooltip below and right of the pointer", QRect(2502, 316, 300, 40),
         popupPlace::tooltipAt(QPoint(2500, 300), QSize(300, 40), area)},
        {"left of and above it in the area's corner", QRect(2698, 724, 300, 40),
         popupPlace::tooltipAt(QPoint(3000, 772), QSize(300, 40), area)},
        {"a popup larger than the area keeps its top-left corner in it",
         QRect(2000, 100, 1200, 900), popupPlace::tooltipAt(QPoint(2500, 300), QSize(1200, 900), area)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.placed, c.expected) << c.what;
        // Containment can only hold for popups that fit the area; the 1200-wide case only keeps
        // its corner at the area's top-left.
        if (c.placed.width() <= area.width()) {
            EXPECT_TRUE(area.contains(c.placed)) << c.what;
        }
    }
}

// A window beyond the toolkit's screen: its menu, the menu's submenu and its tooltip open at
// it, not within the screen, and nothing of another window is moved.
TEST(PopupPlacement, TheWindowsPopupsOpenAtItBeyondTheToolkitsScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The monitor starts one pixel past the screen's right edge, so any popup that the toolkit
    // keeps on its screen would fail these checks.
    const QRect monitor(screen.right() + 1, screen.top(), 1200, 900);
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto* layout = new QHBoxLayout(&window);
    auto* button = new QToolButton(&window);
    button->setText("Applications");
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    auto* submenu = new QMenu("Entry", menu);
    submenu->addAction("Favorite");
    menu->addMenu(submenu);
    menu->addAction("Other");
    button->setMenu(menu);
    button->setToolTip("The whole title");
    layout->addWidget(button);
    window.move(monitor.topLeft() + QPoint(500, 400));
    // The placement is given the window and a function that answers the monitor as the window's
    // area; the test keeps no pointer to it.
    new PopupPlacement(&window, [monitor] { return std::optional<QRect>(monitor); });
    window.show();

    // The toolkit is asked for another place each time, as it would keep to its screen.
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    // The menu is asked to pop up at the screen's corner, far from the button, yet it is expected
    // directly under the button.
    menu->popup(screen.topLeft());
    EXPECT_EQ(menu->pos(), QPoint(buttonRect.left(), buttonRect.bottom() + 1));
    submenu->popup(screen.topLeft());
    const QRect entry = menu->actionGeometry(menu->actions().front())
                            .translated(menu->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(submenu->y(), entry.top());
    // The tolerance of 4 allows for the menu's frame margins around the overlap with its edge.
    EXPECT_NEAR(submenu->x(), menu->frameGeometry().right(), 4);
    EXPECT_TRUE(monitor.contains(submenu->geometry()));
    submenu->close();
    menu->close();

    const QPoint pointer = buttonRect.center();
    QHelpEvent help(QEvent::ToolTip, button->mapFromGlobal(pointer), pointer);
    QApplication::sendEvent(button, &help);
    QWidget* tip = nullptr;
    // The tooltip is found as the only visible top-level widget of the tooltip type.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowType() == Qt::ToolTip && top->isVisible()) tip = top;
    }
    ASSERT_TRUE(tip) << "no tooltip";
    // This is the same offset of (2, 16) from the pointer as in the tooltipAt case.
    EXPECT_EQ(tip->pos(), pointer + QPoint(2, 16));
    QToolTip::hideText();

    // Hidden, the window leaves the popups of others alone.
    window.hide();
    // While the window is hidden, another menu keeps exactly the position it asked for.
    QMenu other;
    other.addAction("Elsewhere");
    other.popup(screen.topLeft() + QPoint(10, 10));
    EXPECT_EQ(other.pos(), screen.topLeft() + QPoint(10, 10));
    other.close();
}

}  // namespace
}  // namespace quillary::ui
