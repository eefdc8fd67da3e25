// The alert on small and large screens (the offscreen platform's 800 × 600, 640 × 480 and
// 2560 × 1440 ones, which TestMain makes): many buttons, long button titles, a large accessory
// widget, and texts in right-to-left scripts.
#include "CorvaloUI/Alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>
#include <string>
#include <vector>

namespace {

using corvalo::Alert;
using corvalo::CustomAlert;

// Screens are matched by exact geometry size; a size that no screen has gives null, which every
// caller asserts against.
QScreen* screenOfSize(QSize size) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().size() == size) return screen;
    }
    return nullptr;
}

// Only the first action is the default one, and titles are numbered from 1: buttons(3, "Open")
// gives "Open 1", "Open 2" and "Open 3".
std::vector<Alert::Action> buttons(int count, const std::string& title = "Button") {
    std::vector<Alert::Action> actions;
    for (int i = 0; i < count; ++i) {
        actions.emplace_back(title + " " + std::to_string(i + 1), i == 0, [] {});
    }
    return actions;
}

// Adds the 24-character phrase to the 29-character start until it reaches 300: 29 + 12 × 24 = 317
// characters.
std::string longTitle() {
    std::string title = "Move everything to the folder";
    while (title.size() < 300) title += " with a rather long name";
    return title;
}

// A window on the screen, which the dialog belongs to.
struct Owner {
    // The window sits 40 pixels inside the screen's top-left corner at 200 × 150, so a dialog
    // parented to it opens on that screen.
    explicit Owner(QScreen* screen) {
        window.setScreen(screen);
        window.setGeometry(QRect(screen->geometry().topLeft() + QPoint(40, 40), QSize(200, 150)));
        window.show();
    }
    QWidget window;
};

// Starts at the parent, so the widget itself is never returned, and gives the nearest scroll area
// above it or null.
QScrollArea* scrollAreaAround(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
    }
    return nullptr;
}

TEST(AlertScreenTest, TheDialogWithItsButtonsStaysInsideASmallScreen) {
    struct Case {
        const char* name;
        std::vector<Alert::Action> actions;
        std::string message;
    };
    std::string manyLines;
    for (int line = 0; line < 100; ++line) manyLines += "Line " + std::to_string(line) + "\n";
    const Case cases[] = {
        {"6 buttons", buttons(6), "Choose one."},
        {"12 buttons", buttons(12), "Choose one."},
        {"12 buttons with long titles", buttons(12, "Open with another application"), ""},
        {"a long button title", {Alert::Action(longTitle(), true, [] {})}, "Move them?"},
        {"12 buttons and many lines", buttons(12), manyLines},
    };
    // Every case runs on both small screens and is measured against the available geometry, not
    // the whole screen.
    for (const QSize size : {QSize(640, 480), QSize(800, 600)}) {
        QScreen* screen = screenOfSize(size);
        ASSERT_NE(screen, nullptr) << size.width();
        const QRect area = screen->availableGeometry();
        for (const Case& c : cases) {
            const std::string what = std::to_string(size.width()) + ": " + c.name;
            // The dialog is declared after the owner, so it is destroyed first at the end of each
            // iteration, before the window it is parented to.
            Owner owner(screen);
            auto dialog = Alert("Where should the files go?", c.message, c.actions).makeNSAlert();
            // Passing the dialog's own window flags keeps it a top-level window;
            // QWidget::setParent without flags would reset them and make it a child widget.
            dialog->setParent(&owner.window, dialog->windowFlags());
            dialog->show();
            // One pass of events lets layout and placement run before anything is measured.
            QApplication::processEvents();

            const QRect frame = dialog->frameGeometry();
            EXPECT_TRUE(area.contains(frame)) << what << ": " << frame.x() << "," << frame.y()
                                              << " " << frame.width() << "x" << frame.height();
            // Every button shows whole, inside the dialog, without scrolling.
            for (QPushButton* button : dialog->buttons()) {
                // The visible region's bounding rectangle equals the button's rectangle only when
                // no ancestor clips any part of it.
                EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect())
                    << what << ": " << button->text().toStdString();
                const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
                EXPECT_TRUE(area.contains(global)) << what;
            }
            // Wrapped into rows, in order: each button is right of, or below, the one before.
            const std::vector<QPushButton*> shown = dialog->buttons();
            for (std::size_t i = 1; i < shown.size(); ++i) {
                const QRect before = shown[i - 1]->geometry();
                const QRect now = shown[i]->geometry();
                // QRect's right() and bottom() are the last pixel inside, so strict comparisons
                // mean the buttons do not overlap.
                EXPECT_TRUE(now.left() > before.right() || now.top() > before.bottom())
                    << what << ": button " << i;
            }
        }
    }
}

TEST(AlertScreenTest, AButtonTitleTooLongForTheScreenIsShortenedWithItAsTooltip) {
    QScreen* screen = screenOfSize({640, 480});
    ASSERT_NE(screen, nullptr);
    Owner owner(screen);
    QWidget wide;  // outlives the dialog, which it comes to own
    const std::string title = longTitle();
    auto dialog = Alert("Move?", "", {Alert::Action("Cancel", false, [] {}),
                                      Alert::Action(title, true, [] {})})
                      .makeNSAlert();
    dialog->setParent(&owner.window, dialog->windowFlags());
    dialog->show();
    QApplication::processEvents();
    QPushButton* cancel = dialog->buttons()[0];
    QPushButton* long_ = dialog->buttons()[1];
    // Only the width is shortened to fit the screen; the text is still compared whole below.
    EXPECT_LE(long_->width(), screen->availableGeometry().width());
    EXPECT_EQ(long_->text().toStdString(), title);  // its title and accessible name stay whole
    EXPECT_EQ(long_->toolTip().toStdString(), title);
    EXPECT_TRUE(cancel->toolTip().isEmpty());
    // It stacks below the short one instead of pushing it away.
    EXPECT_GT(long_->y(), cancel->y());

    // Shown again where there is room, the title is whole and the tooltip goes.
    dialog->hide();
    QScreen* larger = screenOfSize({800, 600});
    ASSERT_NE(larger, nullptr);
    // The title is made short so that, on the larger screen, it fits and the tooltip is expected
    // to be cleared when the dialog is shown again.
    long_->setText("Move");
    // The new parent window is put on the 800 × 600 screen before the dialog is shown.
    dialog->setParent(&wide, dialog->windowFlags());
    wide.setScreen(larger);
    wide.show();
    dialog->show();
    QApplication::processEvents();
    EXPECT_TRUE(long_->toolTip().isEmpty());
}

// The accessory asks for 2000 × 1500 on a 640 × 480 screen; it must keep that size inside a scroll
// area that can scroll both ways, while the dialog and its buttons stay whole on the screen.
TEST(AlertScreenTest, AnAccessoryLargerThanTheScreenScrollsInsideIt) {
    QScreen* screen = screenOfSize({640, 480});
    ASSERT_NE(screen, nullptr);
    Owner owner(screen);
    QWidget large;
    large.setMinimumSize(2000, 1500);
    Alert alert("With a large view", "It is larger than the screen.", buttons(3));
    alert.accessoryView = &large;
    auto dialog = alert.makeNSAlert();
    dialog->setParent(&owner.window, dialog->windowFlags());
    dialog->show();
    QApplication::processEvents();

    EXPECT_TRUE(screen->availableGeometry().contains(dialog->frameGeometry()));
    QScrollArea* area = scrollAreaAround(&large);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(large.size(), QSize(2000, 1500));
    // A positive scroll bar maximum means the area shows less than the widget in that direction.
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    for (QPushButton* button : dialog->buttons()) {
        EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect());
    }
    // Destroying the dialog gives the widget back; it had no parent before, so it has none after.
    dialog.reset();
    EXPECT_EQ(large.parentWidget(), nullptr);  // lent, and given back
}

// Declared here because it is defined after Ink, below this test.
QWidget* textShowing(CustomAlert& dialog, const QString& text);

// With the whole 2560-pixel width available, half is 1280; the 2000-character paragraph has to
// wrap within that, whatever the number of buttons.
TEST(AlertScreenTest, TheTextsAreAtMostHalfTheScreenWideWhateverTheButtons) {
    QScreen* screen = screenOfSize({2560, 1440});
    ASSERT_NE(screen, nullptr);
    const int half = screen->availableGeometry().width() / 2;
    std::string paragraph;
    while (paragraph.size() < 2000) paragraph += "The document has changes that were not saved. ";
    struct Case {
        const char* name;
        std::vector<Alert::Action> actions;
        bool wrapped;  // the buttons take more than one row
    };
    const Case cases[] = {
        {"3 buttons", buttons(3), false},
        {"12 buttons", buttons(12), false},
        {"30 buttons", buttons(30), true},
        {"30 buttons with long titles", buttons(30, "Open with another application"), true},
    };
    for (const Case& c : cases) {
        Owner owner(screen);
        auto dialog = Alert("Keep the changes?", paragraph, c.actions).makeNSAlert();
        dialog->setParent(&owner.window, dialog->windowFlags());
        dialog->show();
        QApplication::processEvents();

        QWidget* text = textShowing(*dialog, QString::fromStdString(paragraph));
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_LE(text->width(), half) << c.name;
        // More than two line heights proves the paragraph wrapped.
        EXPECT_GT(text->height(), 2 * text->fontMetrics().height()) << c.name << ": one line";
        // As wide as the buttons where they are no wider than that.
        const std::vector<QPushButton*> shown = dialog->buttons();
        // From the first button's left edge to the last one's right edge: the buttons' width when
        // they sit on one row, so it is only compared when the case does not wrap.
        const int buttonsWidth = shown.back()->geometry().right() - shown.front()->x();
        if (!c.wrapped) {
            EXPECT_GE(text->width(), std::min(buttonsWidth, half)) << c.name;
        }
        // The buttons wrapped exactly when the last one sits lower than the first.
        EXPECT_EQ(shown.back()->y() > shown.front()->y(), c.wrapped) << c.name;
        EXPECT_TRUE(screen->availableGeometry().contains(dialog->frameGeometry())) << c.name;
    }
}

// Where a paragraph's letters are drawn: the leftmost and rightmost columns with ink in each
// band of lines, from a picture of the text widget.
struct Ink {
    int left;
    int right;
};

// The bottom-right pixel is taken as background; the image is cut into equal bands by integer
// division, so at a height of 70 and 4 paragraphs each band is 17 rows and rows 68 and 69 are
// never scanned. A band without ink keeps left at the width and right at -1.
std::vector<Ink> inkOf(QWidget& text, int paragraphs) {
    const QImage image = text.grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    std::vector<Ink> bands;
    const int band = image.height() / paragraphs;
    for (int p = 0; p < paragraphs; ++p) {
        Ink ink{image.width(), -1};
        for (int y = p * band; y < (p + 1) * band; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                }
            }
        }
        bands.push_back(ink);
    }
    return bands;
}

// The first child whose accessible name is the whole text is returned, or null if none matches.
QWidget* textShowing(CustomAlert& dialog, const QString& text) {
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (widget->accessibleName() == text) return widget;
    }
    return nullptr;
}

TEST(AlertTextDirectionTest, EachParagraphFollowsItsOwnDirection) {
    // One line each; the first is the widest, so the others have room on either side.
    const QString english = "This English paragraph is wider than the other paragraphs here.";
    // Hebrew first, so the paragraph is right to left; the trailing spaces must not shift the
    // drawn letters away from the right edge.
    const QString hebrew = QString::fromUtf8("שלום עולם   ");  // trailing spaces
    const QString arabic = QString::fromUtf8("مرحبا بالعالم");
    const QString numbered = QString::fromUtf8("42 שלום");  // no strong letter before the Hebrew
    const QString informative = english + "\n" + hebrew + "\n" + arabic + "\n" + numbered;
    // The same expectations hold in both layout directions: each paragraph takes its direction
    // from its own text, not from the dialog's.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto dialog = Alert("Message", informative.toStdString(), {}).makeNSAlert();
        dialog->setLayoutDirection(direction);
        dialog->show();
        QApplication::processEvents();
        QWidget* text = textShowing(*dialog, informative);
        ASSERT_NE(text, nullptr);
        const std::vector<Ink> ink = inkOf(*text, 4);
        const int width = text->width();
        const std::string what = direction == Qt::LeftToRight ? "left to right" : "right to left";
        // The English line starts within 3 pixels of the left edge; each of the three
        // right-to-left lines ends within 4 pixels of the right edge and starts past a third of
        // the width, which it can only do when aligned right, as the English line is the widest.
        EXPECT_LE(ink[0].left, 3) << what;  // from the left edge
        for (int p = 1; p < 4; ++p) {
            EXPECT_GE(ink[p].right, width - 4) << what << ", paragraph " << p;  // from the right
            EXPECT_GT(ink[p].left, width / 3) << what << ", paragraph " << p;
        }
    }
}

}  // namespace
