#include "CorvaloUI/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace corvalo {
namespace {

TEST(WindowPlacementTest, AFrameIsCentredInTheAreaAndKeptInsideIt) {
    struct Case {
        QSize size;
        QRect area;
        QRect expected;
    };
    const Case cases[] = {
        {{200, 100}, {0, 0, 800, 600}, {300, 250, 200, 100}},
        // An area away from the origin, an odd room left over.
        {{201, 101}, {800, 40, 640, 440}, {1019, 209, 201, 101}},
        // Larger than the area: its top-left corner in it.
        {{900, 700}, {800, 0, 640, 480}, {800, 0, 900, 700}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centredIn(c.size, c.area), c.expected);
    }
}

// A window of a fixed size, the size of its content.
struct FixedWindow {
    FixedWindow() : window(std::make_unique<QWidget>(nullptr, Qt::Dialog)) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        content = new QWidget(window.get());
        content->setFixedSize(300, 200);
        layout->addWidget(content);
    }
    std::unique_ptr<QWidget> window;
    QWidget* content;
};

// Each show opens the window in the area asked for then: the second screen's, then a part of
// the first; with no answer, the toolkit's screen under the pointer (the third).
TEST(WindowPlacementTest, TheWindowOpensCentredInTheAreaOfTheMomentAsItShows) {
    FixedWindow fixed;
    std::optional<QRect> answer = QRect(800, 0, 640, 480);
    new WindowPlacement(fixed.window.get(), [&answer] { return answer; });
    fixed.window->show();
    EXPECT_EQ(fixed.window->geometry(), QRect(970, 140, 300, 200));
    fixed.window->hide();

    answer = QRect(100, 50, 500, 400);
    fixed.window->show();
    EXPECT_EQ(fixed.window->geometry(), QRect(200, 150, 300, 200));
    fixed.window->hide();

    answer.reset();
    QCursor::setPos(2000, 700);
    fixed.window->show();
    EXPECT_EQ(fixed.window->geometry(), QRect(1440 + 1130, 620, 300, 200));
    fixed.window->hide();
}

// Content that changes the window's size while it shows (the next page) keeps the window's
// centre, inside the area it opened in; the user's move before it stands.
TEST(WindowPlacementTest, ContentOfAnotherSizeKeepsTheCentreWithinTheArea) {
    FixedWindow fixed;
    new WindowPlacement(fixed.window.get(), [] { return QRect(0, 0, 800, 600); });
    fixed.window->show();
    ASSERT_EQ(fixed.window->geometry(), QRect(250, 200, 300, 200));

    fixed.content->setFixedSize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(fixed.window->geometry(), QRect(200, 150, 400, 300));

    // Moved, the frame (which the platform knows now) is what keeps its centre.
    fixed.window->move(20, 30);
    fixed.content->setFixedSize(200, 100);
    QApplication::processEvents();
    EXPECT_EQ(fixed.window->size(), QSize(200, 100));
    EXPECT_EQ(fixed.window->frameGeometry().topLeft(), QPoint(120, 130));

    // Grown beyond the area's edge, it is pushed back inside.
    fixed.content->setFixedSize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(fixed.window->frameGeometry().topLeft(), QPoint(0, 0));
}

}  // namespace
}  // namespace corvalo
