#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QAccessible>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include "Quillary/ListWindowContent.h"
#include "Quillary/Preferences.h"
#include "UiFixture.h"

#include <malloc.h>

#include <chrono>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace quillary::ui {
namespace {

using platform::AXElementRef;
using platform::AXError;
using platform::AXObject;
using platform::FakeAXOperation;
using Lines = std::vector<std::string>;

// The bytes the allocator has handed out and not had back, under AddressSanitizer too.
std::size_t heapInUse() {
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class ListPanelTest : public testing::UiTest {
protected:
    AXElementRef addButton(const AXElementRef& window, const std::string& attribute, bool enabled,
                           platform::FakeAccessibility::ActionHandler press = {}) {
        AXElementRef button = fake.accessibility->addElement(viewerPid);
        fake.accessibility->setAttribute(button, "AXEnabled", AXObject{enabled});
        fake.accessibility->addAction(button, "AXPress", "press", std::move(press));
        fake.accessibility->setAttribute(window, attribute, AXObject{button});
        return button;
    }
    // The rows as they draw themselves, over nothing.
    static QImage drawn(ListRowsView* rows) {
        QImage image(rows->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        rows->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    // The centre pixel of a row's button as drawn.
    static QColor centre(ListRowsView* rows, int row, ListRowsView::Button button) {
        return drawn(rows).pixelColor(rows->buttonRect(row, button).center());
    }
    // The most opaque pixel of a row's title as drawn.
    static int titleAlpha(ListRowsView* rows, int row) {
        const QImage image = drawn(rows);
        const QRect title = rows->titleRect(row);
        int strongest = 0;
        for (int y = title.top(); y <= title.bottom(); ++y) {
            for (int x = title.left(); x <= title.right(); ++x) {
                strongest = std::max(strongest, image.pixelColor(x, y).alpha());
            }
        }
        return strongest;
    }
    // The pointer moved over the row, or out of the rows.
    static void hover(ListRowsView* rows, int row, bool inside) {
        if (inside) {
            const QPointF at = rows->rowRect(row).center();
            QMouseEvent move(QEvent::MouseMove, at, rows->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(rows, &move);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(rows, &leave);
        }
    }
    // The windows' titles, row by row.
    static QStringList titles(ListRowsView* rows) {
        QStringList texts;
        for (int row = 0; row < rows->count(); ++row) texts << rows->shownTitle(row);
        return texts;
    }
    static QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }
};

TEST_F(ListPanelTest, ThePanelIsAFloatingToolWindowThatTakesNoFocus) {
    makeRoot();
    QWidget* window = panel();
    EXPECT_EQ(window->windowTitle(), "Quillary");
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(window->isVisible());

    // Its size follows its content, and its transparency is the window's opacity.
    const QSize empty = window->frameGeometry().size();
    fake.accessibility->addWindow(viewerPid, "A rather long window title for the panel");
    fake.accessibility->addWindow(viewerPid, "Second");
    root->listWindowViewModel()->refresh();
    const platform::CGRect frame = root->mainWindowController()->window()->frame();
    EXPECT_NE(QSize(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)),
              empty);
    root->mainWindowController()->window()->setAlphaValue(0.25);
    EXPECT_NEAR(window->windowOpacity(), 0.25, 0.01);
    EXPECT_EQ(root->mainWindowController()->window()->alphaValue(), 0.25);
}

TEST_F(ListPanelTest, RowsShowMainMinimisedAndMissingButtons) {
    const AXElementRef main = fake.accessibility->addWindow(viewerPid, "Main");
    fake.accessibility->setAttribute(main, "AXMain", AXObject{true});
    addButton(main, "AXCloseButton", true);
    addButton(main, "AXMinimizeButton", false);
    const AXElementRef minimised = fake.accessibility->addWindow(viewerPid, "Minimised");
    fake.accessibility->setAttribute(minimised, "AXMinimized", AXObject{true}, true);
    fake.accessibility->addWindow(viewerPid, "Plain");
    makeRoot();
    showPanel();

    ListWindowView& list = view();
    ListRowsView* rows = list.rows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 3);
    EXPECT_EQ(list.dividerCount(), 2);
    EXPECT_EQ(list.appMenuButton()->text(), "Finder");
    EXPECT_FALSE(list.emptyLabel());

    EXPECT_EQ(titles(rows), (QStringList{"Main", "Minimised", "Plain"}));
    EXPECT_TRUE(rows->titleFont(0).bold());
    EXPECT_FALSE(rows->titleFont(0).italic());
    EXPECT_EQ(rows->titleFont(0).pointSize(), 12);
    EXPECT_TRUE(rows->titleFont(1).italic());
    EXPECT_FALSE(rows->titleFont(1).bold());
    EXPECT_EQ(titleAlpha(rows, 0), 255);
    EXPECT_NEAR(titleAlpha(rows, 1), 128, 2);
    // Each row below the one before, a divider between them.
    EXPECT_GT(rows->rowRect(1).top(), rows->rowRect(0).bottom() + 3);
    EXPECT_EQ(drawn(rows).pixelColor(rows->width() / 2, rows->rowRect(1).top() - 1).alpha(), 0);
    const int dividerAt = (rows->rowRect(0).bottom() + rows->rowRect(1).top()) / 2;
    EXPECT_GT(drawn(rows).pixelColor(rows->width() / 2, dividerAt).alpha(), 0);

    // Drawn: the enabled close button in full red, the disabled and missing ones dimmed.
    const QColor enabledRed = centre(rows, 0, ListRowsView::close);
    EXPECT_GT(enabledRed.red(), 200);
    EXPECT_EQ(enabledRed.alpha(), 255);
    EXPECT_NEAR(centre(rows, 0, ListRowsView::minimize).alpha(), 51, 2);
    EXPECT_NEAR(centre(rows, 0, ListRowsView::zoom).alpha(), 51, 2);
    EXPECT_GT(centre(rows, 0, ListRowsView::zoom).green(),
              centre(rows, 0, ListRowsView::zoom).red());

    // The symbols show while the pointer is over the row.
    EXPECT_EQ(rows->symbol(0, ListRowsView::close), "circle.fill");
    hover(rows, 0, true);
    EXPECT_TRUE(rows->vm(0).showButtonIcons());
    EXPECT_EQ(rows->symbol(0, ListRowsView::close), "x.circle.fill");
    EXPECT_EQ(rows->symbol(0, ListRowsView::minimize), "minus.circle.fill");
    EXPECT_EQ(rows->symbol(0, ListRowsView::zoom), "viewfinder.circle.fill");
    EXPECT_EQ(rows->symbol(1, ListRowsView::close), "circle.fill");
    // The cross is cut out of the disc: the centre shows through.
    EXPECT_LT(centre(rows, 0, ListRowsView::close).alpha(), 128);
    // Over the next row, the symbols move there.
    hover(rows, 1, true);
    EXPECT_FALSE(rows->vm(0).showButtonIcons());
    EXPECT_EQ(rows->symbol(1, ListRowsView::close), "x.circle.fill");
    hover(rows, 1, false);
    EXPECT_EQ(rows->symbol(1, ListRowsView::zoom), "circle.fill");
}

// The row under the pointer shows its symbols in the panel's first paint, before the pointer's
// arrival is heard; the arrival corrects a wrong guess, and a hide takes an unconfirmed one back.
TEST_F(ListPanelTest, TheRowUnderThePointerIsHoveredBeforeThePanelShows) {
    for (int i = 1; i <= 4; ++i) fake.accessibility->addWindow(viewerPid, "W" + std::to_string(i));
    makeRoot();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto showAt = [&](QPoint pointer) {
        fake.events->setLocation(
            {static_cast<double>(pointer.x()), static_cast<double>(pointer.y())});
        root->positionAtMouse();
        showPanel();
    };
    auto hovered = [&] {
        QList<int> rows;
        for (int row = 0; row < view().rows()->count(); ++row) {
            if (view().rows()->vm(row).showButtonIcons()) rows << row;
        }
        return rows;
    };
    auto rowAtCentre = [&] {
        ListRowsView* rows = view().rows();
        return rows->rowAt(rows->mapFrom(panel(), QPoint(panel()->width() / 2, panel()->height() / 2)));
    };
    auto enterWindowAt = [&](int row) {
        const QPointF at = view().rows()->mapTo(panel(), QPointF(view().rows()->rowRect(row).topLeft()) + QPointF(2, 2));
        QEnterEvent enter(at, at, panel()->mapToGlobal(at));
        QApplication::sendEvent(panel(), &enter);
    };

    showAt(area.center());
    const int centre = rowAtCentre();
    ASSERT_GE(centre, 0);
    EXPECT_EQ(hovered(), QList<int>{centre});
    // The pointer seen where guessed: nothing changes.
    enterWindowAt(centre);
    EXPECT_EQ(hovered(), QList<int>{centre});
    root->mainWindowController()->close();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view().rows(), &leave);

    // Seen over another row: the guess is taken back, and that row hears of the pointer.
    showAt(area.center());
    const int other = centre == 0 ? view().rows()->count() - 1 : 0;
    enterWindowAt(other);
    EXPECT_TRUE(hovered().isEmpty());
    root->mainWindowController()->close();

    // Never seen: hidden again without a hovered row.
    showAt(area.center());
    root->mainWindowController()->close();
    EXPECT_TRUE(hovered().isEmpty());

    // Moved to stay on the screen, the panel is no longer centred on the pointer: no guess.
    showAt(area.topLeft() + QPoint(2, 2));
    EXPECT_TRUE(hovered().isEmpty());
    root->mainWindowController()->close();

    // Moved to stay within the work area of the pointer's monitor as the desktop tells it, which
    // ends far inside the toolkit's screen (a dock there): no guess either.
    const QRect monitor(area.topLeft(), area.size() / 2);
    fake.events->setWorkAreas({{{static_cast<double>(monitor.x()), static_cast<double>(monitor.y())},
                                {static_cast<double>(monitor.width()),
                                 static_cast<double>(monitor.height())}}});
    showAt(QPoint(monitor.right() - 2, monitor.center().y()));
    ASSERT_LT(panel()->frameGeometry().right(), area.right() - 10);
    EXPECT_TRUE(hovered().isEmpty());
}

TEST_F(ListPanelTest, RowsFollowTheListWhileHiddenAndThePanelIsSizedBeforeItShows) {
    const AXElementRef first = fake.accessibility->addWindow(viewerPid, "First");
    fake.accessibility->addWindow(viewerPid, "Second");
    makeRoot();
    showPanel();
    ListRowsView* rows = view().rows();
    ASSERT_EQ(rows->count(), 2);
    const ListRowVM* firstModel = &rows->vm(0);
    const ListRowVM* secondModel = &rows->vm(1);
    hover(rows, 1, true);
    root->mainWindowController()->close();
    ASSERT_FALSE(panel()->isVisible());
    const QSize shownSize = panel()->size();

    // While hidden: a new window with a long title, and the first one retitled.
    const QString longTitle = "A third window with a much longer title";
    fake.accessibility->addWindow(viewerPid, longTitle.toStdString());
    fake.accessibility->setAttribute(first, "AXTitle", AXObject{"First, edited"});
    root->listWindowViewModel()->refresh();

    ASSERT_EQ(view().rows(), rows);
    ASSERT_EQ(rows->count(), 3);
    EXPECT_EQ(view().dividerCount(), 2);
    EXPECT_EQ(titles(rows), (QStringList{"First, edited", "Second", longTitle}));
    EXPECT_NE(&rows->vm(0), firstModel);
    // The unchanged window keeps its row, its hover symbols hidden as a new row's.
    EXPECT_EQ(&rows->vm(1), secondModel);
    EXPECT_FALSE(rows->vm(1).showButtonIcons());
    EXPECT_EQ(rows->symbol(1, ListRowsView::close), "circle.fill");
    // Laid out and sized already, so that showing changes neither.
    const QSize hiddenSize = panel()->size();
    EXPECT_GT(hiddenSize.height(), shownSize.height());
    EXPECT_GT(hiddenSize.width(), shownSize.width());
    const QRect lastRow = rows->rowRect(2);
    EXPECT_GT(lastRow.top(), rows->rowRect(1).bottom());
    EXPECT_TRUE(rows->titleToolTip(2).isEmpty());
    showPanel();
    EXPECT_EQ(panel()->size(), hiddenSize);
    EXPECT_EQ(rows->rowRect(2), lastRow);

    // Fewer windows, the panel shown: the rows and dividers that are left over go, and the
    // kept row under the pointer keeps its hover symbols.
    hover(rows, 1, true);
    fake.accessibility->destroyElement(first);
    root->listWindowViewModel()->refresh();
    ASSERT_EQ(rows->count(), 2);
    EXPECT_EQ(&rows->vm(0), secondModel);
    EXPECT_TRUE(rows->vm(0).showButtonIcons());
    EXPECT_EQ(view().dividerCount(), 1);
}

// A refresh that changes nothing the panel shows costs the panel nothing: no layout and no
// drawing, shown or hidden; one that changes a title draws again.
TEST_F(ListPanelTest, ARefreshThatChangesNothingShownLaysOutAndDrawsNothing) {
    const AXElementRef window = fake.accessibility->addWindow(viewerPid, "Unchanged");
    fake.accessibility->addWindow(viewerPid, "Other");
    makeRoot();
    showPanel();
    struct Counter : QObject {
        int paints = 0;
        int layouts = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            layouts += event->type() == QEvent::LayoutRequest;

            return false;
        }
    } counter;
    for (QWidget* widget : panel()->findChildren<QWidget*>()) widget->installEventFilter(&counter);
    panel()->installEventFilter(&counter);
    const auto refresh = [&] {
        QApplication::processEvents();
        counter.paints = counter.layouts = 0;
        root->listWindowViewModel()->refresh();
        QApplication::processEvents();
    };

    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (!shown) root->mainWindowController()->close();
        refresh();
        EXPECT_EQ(counter.paints, 0);
        EXPECT_EQ(counter.layouts, 0);
    }
    showPanel();
    fake.accessibility->setAttribute(window, "AXTitle", AXObject{"Changed"});
    refresh();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(view().rows()->shownTitle(0), "Changed");
}

// However many windows and however long their titles, the panel stays within the work area of
// the pointer's monitor: titles end in "…" (the whole one as tooltip), and the rows scroll by
// the wheel and by the keys observed while it shows.
// A title's line breaks and tabs are spaces in its row, which is as high as any other; a
// title of thousands of lines takes one line too, and its tooltip holds no more than a row
// keeps of it.
TEST_F(ListPanelTest, ATitleWithLineBreaksTakesOneLineOfItsRow) {
    std::string manyLines;
    for (int line = 1; line <= 5000; ++line) manyLines += "Line " + std::to_string(line) + "\n";
    fake.accessibility->addWindow(viewerPid, "Report.txt edited");
    fake.accessibility->addWindow(viewerPid, "Report.txt\nedited");
    fake.accessibility->addWindow(viewerPid, "Report.txt\tedited");
    fake.accessibility->addWindow(viewerPid, manyLines);
    fake.events->setWorkAreas({{{0, 0}, {800, 600}}});
    fake.events->setLocation({400, 300});
    makeRoot();
    pressChordElsewhere();
    QApplication::processEvents();
    ASSERT_TRUE(panel()->isVisible());
    ListRowsView* rows = view().rows();
    ASSERT_EQ(rows->count(), 4);
    EXPECT_EQ(titles(rows).mid(0, 3),
              (QStringList{"Report.txt edited", "Report.txt edited", "Report.txt edited"}));
    for (int row = 1; row < rows->count(); ++row) {
        EXPECT_EQ(rows->rowRect(row).height(), rows->rowRect(0).height()) << row;
        EXPECT_EQ(rows->titleRect(row).height(), rows->titleRect(0).height()) << row;
    }
    const QString tip = rows->titleToolTip(3);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Line 1 Line 2 "))) << tip.left(40).toStdString();
    EXPECT_FALSE(tip.contains(QChar('\n')));
    EXPECT_LE(static_cast<std::size_t>(tip.size()), longestRowTitle + 1);
}

TEST_F(ListPanelTest, ThePanelKeepsWithinTheWorkAreaScrollingRowsAndShorteningTitles) {
    const std::string longTitle = "Report " + std::string(400, 'x') + " end";
    fake.accessibility->addWindow(viewerPid, longTitle);
    for (int i = 1; i < 200; ++i) fake.accessibility->addWindow(viewerPid, "W" + std::to_string(i));
    const QRect area(100, 80, 500, 320);
    fake.events->setWorkAreas({{{100, 80}, {500, 320}}, {{600, 0}, {700, 600}}});
    fake.events->setLocation({350, 240});
    makeRoot();
    const std::size_t keyMonitors =
        fake.events->installedCount(platform::EventMasks::keyDown, true);
    pressChordElsewhere();
    QApplication::processEvents();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_TRUE(area.contains(panel()->frameGeometry()))
        << panel()->frameGeometry().x() << "," << panel()->frameGeometry().y() << " "
        << panel()->width() << "x" << panel()->height();
    ListRowsView* rows = view().rows();
    ASSERT_EQ(rows->count(), 200);

    const QString shortened = rows->shownTitle(0);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("…"))) << shortened.toStdString();
    EXPECT_TRUE(QString::fromStdString(longTitle).startsWith(shortened.chopped(1)));
    EXPECT_EQ(rows->titleToolTip(0).toStdString(), longTitle);
    EXPECT_TRUE(rows->titleToolTip(1).isEmpty());
    // Asked for over the title, the tooltip shows the whole title.
    const QPoint overTitle = rows->titleRect(0).center();
    QHelpEvent help(QEvent::ToolTip, overTitle, rows->mapToGlobal(overTitle));
    QApplication::sendEvent(rows, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), longTitle);
    QToolTip::hideText();
    // Shortened, not cut: the row's buttons and the title's end stay inside the panel.
    EXPECT_LE(rows->mapTo(panel(), rows->titleRect(0).topRight()).x(), panel()->width());
    EXPECT_LE(rows->mapTo(panel(), rows->rowRect(0).topRight()).x(), panel()->width());

    QScrollBar* bar = view().rowScroller()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // Keys typed in another application, as the desktop reports them.
    const auto key = [&](platform::KeyCode code, platform::ModifierFlags flags = 0) {
        fake.events->post(
            platform::Event{
                .type = platform::EventType::keyDown, .keyCode = code, .modifierFlags = flags},
            platform::FakeEventMonitors::Target::otherApplication);
    };
    namespace keys = platform::KeyCodes;
    key(keys::downArrow);
    const int row = bar->value();
    EXPECT_EQ(row, rows->rowRect(1).top() - rows->rowRect(0).top());
    key(keys::pageDown);
    EXPECT_GT(bar->value(), row + bar->pageStep() / 2);
    key(keys::end);
    EXPECT_EQ(bar->value(), bar->maximum());
    key(keys::home, platform::ModifierFlag::control);  // someone else's shortcut
    EXPECT_EQ(bar->value(), bar->maximum());
    key(keys::home);
    EXPECT_EQ(bar->value(), 0);

    // The wheel, over the rows.
    QWidget* viewport = view().rowScroller()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(bar->value(), 0);

    // Hidden, it hears no key; shown again, it starts at the top.
    root->mainWindowController()->close();
    EXPECT_EQ(fake.events->installedCount(platform::EventMasks::keyDown, true), keyMonitors);
    pressChordElsewhere();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    // On the other monitor it keeps within that one's room.
    root->mainWindowController()->close();
    fake.events->setLocation({1250, 550});
    pressChordElsewhere();
    QApplication::processEvents();
    EXPECT_TRUE(QRect(600, 0, 700, 600).contains(panel()->frameGeometry()));
    EXPECT_GT(panel()->height(), area.height());
}

// An application with thousands of windows shows as soon as one with a few: the panel reads
// the rows it shows, and each further one as it is scrolled to.
TEST_F(ListPanelTest, OnlyTheRowsInViewAreRead) {
    constexpr int windows = 2000;
    for (int i = 1; i <= windows; ++i) {
        fake.accessibility->addWindow(viewerPid, "Archive " + std::to_string(i));
    }
    fake.events->setWorkAreas({{{0, 0}, {800, 600}}});
    fake.events->setLocation({400, 300});
    makeRoot();
    // The list reads each window's role and title; a row's reads come on top.
    const auto rowReads = [&] {
        return static_cast<int>(
                   fake.accessibility->callCount(FakeAXOperation::copyMultipleAttributeValues)) -
               windows;
    };
    fake.accessibility->clearCalls();
    pressChordElsewhere();
    QApplication::processEvents();
    ASSERT_TRUE(panel()->isVisible());
    ListRowsView* rows = view().rows();
    ASSERT_EQ(rows->count(), windows);
    // Those it shows, and at most those it could show in the room of a whole screen (the
    // panel may be given as much before it is placed).
    const int inView = view().rowScroller()->viewport()->height() / rows->rowStep() + 1;
    const int screenful = panel()->screen()->availableGeometry().height() / rows->rowStep() + 2;
    EXPECT_GE(rowReads(), inView);
    EXPECT_LE(rowReads(), screenful);
    EXPECT_EQ(rows->shownTitle(0), "Archive 1");

    // Scrolled to the end, the last rows are read, as tall as the first, and their wider
    // titles widen the panel.
    const int before = rowReads();
    const int width = panel()->width();
    fake.events->post(platform::Event{.type = platform::EventType::keyDown,
                                      .keyCode = platform::KeyCodes::end},
                      platform::FakeEventMonitors::Target::otherApplication);
    // The panel widens once the scrolling is through, in a later turn of the event loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (panel()->width() <= width && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_GE(rowReads() - before, inView - 1);
    EXPECT_LE(rowReads() - before, inView + 1);
    EXPECT_EQ(rows->shownTitle(windows - 1), "Archive 2000");
    EXPECT_EQ(rows->rowRect(windows - 1).height(), rows->rowRect(0).height());
    EXPECT_GT(panel()->width(), width);
}

// Where the panel shows the scroll bar's thumb, as a user finds it: the one part of the bar
// that stands out from the panel's background, along the bar's middle, between its arrows.
// Each run of such pixels, from the bar's top, in the bar's coordinates.
struct ThumbRun {
    int top;
    int bottom;
};
std::vector<ThumbRun> shownThumbs(QWidget* panel, QScrollBar* bar) {
    // What the panel's window shows: the image the panel has drawn into its backing store.
    const QImage shown = panel->screen()->grabWindow(panel->winId()).toImage();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    const QRect groove =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    const int background = qGray(panel->palette().color(QPalette::Window).rgb());
    const int ink = qGray(panel->palette().color(QPalette::WindowText).rgb());
    const int x = bar->mapTo(panel, QPoint(bar->width() / 2, 0)).x();
    std::vector<ThumbRun> runs;
    for (int y = groove.top(); y <= groove.bottom(); ++y) {
        const int gray = qGray(shown.pixel(x, bar->mapTo(panel, QPoint(0, y)).y()));
        // Nearer the text's colour than the background's by a quarter of the way at least.
        const bool standsOut = std::abs(gray - background) * 4 >= std::abs(ink - background);
        if (!standsOut) continue;
        if (!runs.empty() && runs.back().bottom == y - 1) {
            runs.back().bottom = y;
        } else {
            runs.push_back({y, y});
        }
    }
    return runs;
}

// The rows' scroll bar shows its thumb once, where the rows are: after End at the bottom, after
// Home at the top, after a turn of the wheel a step down. Its place is the style's, and it is
// what stands out of the bar: a thumb drawn lighter than its track reads as the track, and
// the track's ends on either side of it as two thumbs.
TEST_F(ListPanelTest, TheScrollBarShowsItsThumbOnceWhereTheRowsAre) {
    for (int i = 1; i <= 26; ++i) fake.accessibility->addWindow(viewerPid, "W" + std::to_string(i));
    fake.events->setWorkAreas({{{0, 0}, {1024, 768}}});
    fake.events->setLocation({512, 384});
    makeRoot();
    pressChordElsewhere();
    QApplication::processEvents();
    ASSERT_TRUE(panel()->isVisible());
    QScrollBar* bar = view().rowScroller()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    const auto thumb = [&] {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = bar->sliderPosition();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                            QStyle::SC_ScrollBarSlider, bar);
    };
    const auto expectThumbShown = [&](const char* after) {
        SCOPED_TRACE(after);
        const std::vector<ThumbRun> runs = shownThumbs(panel(), bar);
        ASSERT_EQ(runs.size(), 1u);
        // Within the style's thumb, and most of it: its ends may be rounded.
        const QRect place = thumb();
        EXPECT_GE(runs[0].top, place.top());
        EXPECT_LE(runs[0].bottom, place.bottom());
        EXPECT_GT(runs[0].bottom - runs[0].top, place.height() * 3 / 4);
    };
    const auto key = [&](platform::KeyCode code) {
        fake.events->post(platform::Event{.type = platform::EventType::keyDown, .keyCode = code},
                          platform::FakeEventMonitors::Target::otherApplication);
        QApplication::processEvents();
    };
    expectThumbShown("showing");
    key(platform::KeyCodes::end);
    ASSERT_EQ(bar->value(), bar->maximum());
    expectThumbShown("End");
    key(platform::KeyCodes::home);
    ASSERT_EQ(bar->value(), 0);
    expectThumbShown("Home");
    QWidget* viewport = view().rowScroller()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QApplication::processEvents();
    ASSERT_GT(bar->value(), 0);
    ASSERT_LT(bar->value(), bar->maximum());
    expectThumbShown("a turn of the wheel");
}

// The application button's label stands clear of its drop-down arrow, at any scale.
TEST_F(ListPanelTest, TheApplicationButtonsLabelKeepsClearOfItsArrow) {
    launchApp(10, "com.example.long", "Wide Application Name WWW");
    makeRoot();
    root->listWindowViewModel()->selectApp(
        std::get<ListWindowViewModel::Windows>(root->listWindowViewModel()->state())
            .apps.at(AppsMonitor::AppGrouping::track)
            .back());
    showPanel();
    QToolButton* button = view().appMenuButton();
    ASSERT_EQ(button->text(), "Wide Application Name WWW");
    ASSERT_EQ(button->size(), button->sizeHint());
    // Drawn with the label, then without it: what differs is the label, and the dark pixels
    // left inside the frame are the arrow.
    const auto draw = [&](qreal scale) {
        QImage image(button->size() * scale, QImage::Format_ARGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QString text = button->text();
        const QImage labelled = draw(scale);
        // Its size stays while no event is handled.
        button->setText(QString());
        const QImage bare = draw(scale);
        button->setText(text);
        const int inset = static_cast<int>(4 * scale);
        int labelRight = -1, arrowLeft = bare.width();
        for (int y = inset; y < bare.height() - inset; ++y) {
            for (int x = inset; x < bare.width() - inset; ++x) {
                if (labelled.pixel(x, y) != bare.pixel(x, y)) labelRight = std::max(labelRight, x);
                if (qGray(bare.pixel(x, y)) < 128) arrowLeft = std::min(arrowLeft, x);
            }
        }
        ASSERT_GE(labelRight, 0) << "no label drawn";
        ASSERT_LT(arrowLeft, bare.width()) << "no arrow drawn";
        // With room between them, not one pixel.
        EXPECT_LT(labelRight + 3 * scale, arrowLeft) << labelRight << " " << arrowLeft;
    }
}

TEST_F(ListPanelTest, WithoutWindowsTheEmptyTextNamesTheApplication) {
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    EXPECT_FALSE(list.rows());
    ASSERT_TRUE(list.emptyLabel());
    EXPECT_EQ(list.emptyLabel()->text(), "Finder currently has no open windows.");
    EXPECT_GE(list.emptyLabel()->width(), 250);
    EXPECT_TRUE(list.appMenuButton()->isVisible());
    EXPECT_FALSE(panel()->grab().isNull());
}

TEST_F(ListPanelTest, WithNothingSelectedThePanelSaysSoWithoutNamingAnyone) {
    makeRoot();
    fake.terminate(viewerPid);  // no file manager, and nothing else in the menu
    showPanel();
    ASSERT_FALSE(root->listWindowViewModel()->app());
    ListWindowView& list = view();
    EXPECT_EQ(list.appMenuButton()->text(), "Applications");
    ASSERT_TRUE(list.emptyLabel());
    EXPECT_EQ(list.emptyLabel()->text(), "No application is selected.");
}

// The panel's view holds the list model: nothing the model holds may hold the panel back, or
// dropping the root would leave the panel and its models alive. Once with the file viewer
// selected and observed, once after it ended and left nothing selected.
TEST_F(ListPanelTest, DroppingTheRootReleasesThePanelAndItsModels) {
    for (bool viewerEnds : {false, true}) {
        SCOPED_TRACE(viewerEnds ? "after the file viewer ended" : "with the file viewer");
        makeRoot();
        if (viewerEnds) fake.terminate(viewerPid);
        showPanel();
        ASSERT_EQ(root->listWindowViewModel()->app().has_value(), !viewerEnds);
        const std::weak_ptr<RootCoordinator> weakRoot = root;
        const std::weak_ptr<ListWindowViewModel> model = root->listWindowViewModel();
        const std::weak_ptr<Window> window = root->mainWindowController()->window();
        const QPointer<QWidget> widget = panel();

        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pumpRunLoop();
        EXPECT_TRUE(weakRoot.expired());
        EXPECT_TRUE(model.expired());
        EXPECT_TRUE(window.expired());
        EXPECT_TRUE(widget.isNull());
    }
}

TEST_F(ListPanelTest, WithoutPermissionThePanelAsksForIt) {
    fake.accessibility->setTrusted(false);
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    ASSERT_TRUE(list.permissionView());
    EXPECT_FALSE(list.appMenuButton()->isVisible());
    PermissionRequestView& permission = *list.permissionView();
    EXPECT_EQ(permission.sealSymbol(), "xmark.seal.fill");
    EXPECT_TRUE(permission.permissionButton()->isEnabled());
    EXPECT_FALSE(permission.relaunchButton()->isEnabled());
    EXPECT_FALSE(panel()->grab().isNull());

    // Granted meanwhile: the request finds it at once, and the relaunch becomes possible.
    fake.accessibility->setTrusted(true);
    QTest::mouseClick(permission.permissionButton(), Qt::LeftButton);
    EXPECT_EQ(fake.accessibility->promptCount(), 0);  // trusted: the desktop prompts for nothing
    EXPECT_EQ(permission.sealSymbol(), "checkmark.seal.fill");
    EXPECT_TRUE(permission.relaunchButton()->isEnabled());

    // The test program lies in no bundle with a helper beside it: the relaunch cannot start,
    // the application stays, and the user is told why.
    QTest::mouseClick(permission.relaunchButton(), Qt::LeftButton);
    EXPECT_EQ(ui->terminateCount, 0);
    ASSERT_TRUE(ui->relaunchFailure());
    EXPECT_TRUE(ui->relaunchFailure()->isVisible());
    EXPECT_TRUE(
        ui->relaunchFailure()->informativeText().startsWith("Failed to launch restart helper: "));
}

TEST_F(ListPanelTest, AnotherFailureShowsItsText) {
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete,
                                    viewerElement, "AXWindows");
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    ASSERT_TRUE(list.errorLabel());
    EXPECT_EQ(list.errorLabel()->text().toStdString(),
              "The operation couldn\u2019t be completed. (Quillary.InteractionController.Error "
              "error 0.)");
    EXPECT_FALSE(list.appMenuButton()->isVisible());

    // The next refresh that succeeds brings the list back.
    fake.accessibility->clearInjections();
    root->listWindowViewModel()->refresh();
    EXPECT_FALSE(list.errorLabel());
    EXPECT_TRUE(list.emptyLabel());
}

TEST_F(ListPanelTest, ClickingARowBringsItsApplicationForwardThenRaisesIt) {
    fake.accessibility->addWindow(viewerPid, "Documents");
    makeRoot();
    showPanel();
    ListRowsView* rows = view().rows();
    fake.accessibility->clearCalls();
    // Pressed on the row and released elsewhere on it: a click, as on any button.
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, rows->titleRect(0).center());
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier,
                        rows->rowRect(0).topRight() + QPoint(-1, 1));
    EXPECT_EQ(actions(), (Lines{"set AXFrontmost", "perform AXRaise"}));
    EXPECT_EQ(fake.accessibility->attributeValue(viewerElement, "AXFrontmost"), AXObject{true});
}

// The rows set anew between the press on a row and the release: the click raises the
// pressed window where its row is still under the pointer, whatever else about the row
// changed meanwhile (a window manager marks a window iconic a moment after showing another
// desktop), and does nothing where the row went from under the pointer or away.
struct RowChange {
    const char* name;
    // The pressed window is the first row, above the other.
    void (*change)(platform::FakeAccessibility& fake, const AXElementRef& application,
                   const AXElementRef& pressed, const AXElementRef& other);
    bool raises;
};

void PrintTo(const RowChange& change, std::ostream* out) { *out << change.name; }

class RowSetAnewTest : public ListPanelTest, public ::testing::WithParamInterface<RowChange> {};

TEST_P(RowSetAnewTest, AClickRaisesThePressedWindowOnlyWhereItsRowStaysUnderThePointer) {
    const AXElementRef pressed = fake.accessibility->addWindow(viewerPid, "Pressed");
    const AXElementRef other = fake.accessibility->addWindow(viewerPid, "Other");
    makeRoot();
    showPanel();
    ListRowsView* rows = view().rows();
    ASSERT_EQ(titles(rows), (QStringList{"Pressed", "Other"}));
    const QPoint over = rows->titleRect(0).center();
    fake.accessibility->clearCalls();

    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, over);
    GetParam().change(*fake.accessibility, viewerElement, pressed, other);
    root->listWindowViewModel()->refresh();
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, over);

    if (GetParam().raises) {
        EXPECT_EQ(actions(), (Lines{"set AXFrontmost", "perform AXRaise"}));
        EXPECT_EQ(fake.accessibility->attributeValue(pressed, "AXMain"), AXObject{true});
    } else {
        EXPECT_EQ(actions(), Lines{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    , RowSetAnewTest,
    ::testing::Values(
        RowChange{"Minimised",
                  [](platform::FakeAccessibility& fake, const AXElementRef&,
                     const AXElementRef& pressed, const AXElementRef&) {
                      fake.setAttribute(pressed, "AXMinimized", AXObject{true}, true);
                  },
                  true},
        RowChange{"Retitled",
                  [](platform::FakeAccessibility& fake, const AXElementRef&,
                     const AXElementRef& pressed, const AXElementRef&) {
                      fake.setAttribute(pressed, "AXTitle", AXObject{std::string("Renamed")});
                  },
                  true},
        RowChange{"MovedBelowTheOther",
                  [](platform::FakeAccessibility& fake, const AXElementRef& application,
                     const AXElementRef& pressed, const AXElementRef& other) {
                      fake.setAttribute(application, "AXWindows",
                                        AXObject{AXObject::Array{AXObject{other}, AXObject{pressed}}});
                  },
                  false},
        RowChange{"Gone",
                  [](platform::FakeAccessibility& fake, const AXElementRef&,
                     const AXElementRef& pressed, const AXElementRef&) {
                      fake.destroyElement(pressed);
                  },
                  false}),
    [](const ::testing::TestParamInfo<RowChange>& info) { return std::string(info.param.name); });

// The rows set anew as a window in the middle closes, and not drawn yet: a click lands on what
// the screen shows. Above the closed window's row nothing moved, and a click there raises its
// window; where the closed window's row is drawn, the row that has taken its place is not
// what was clicked, until it is drawn there.
TEST_F(ListPanelTest, AClickLandsOnTheRowDrawnUnderThePointer) {
    const AXElementRef kept = fake.accessibility->addWindow(viewerPid, "Kept");
    const AXElementRef closed = fake.accessibility->addWindow(viewerPid, "Closed");
    const AXElementRef moved = fake.accessibility->addWindow(viewerPid, "Moved up");
    makeRoot();
    showPanel();
    ListRowsView* rows = view().rows();
    ASSERT_EQ(titles(rows), (QStringList{"Kept", "Closed", "Moved up"}));
    const QPoint overKept = rows->titleRect(0).center();
    const QPoint overClosed = rows->titleRect(1).center();
    fake.accessibility->destroyElement(closed);
    root->listWindowViewModel()->refresh();
    ASSERT_EQ(titles(rows), (QStringList{"Kept", "Moved up"}));
    const auto raised = [&](const QPoint& at) {
        fake.accessibility->clearCalls();
        QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, at);
        return !actions().empty();
    };

    EXPECT_FALSE(raised(overClosed));
    EXPECT_TRUE(raised(overKept));
    EXPECT_EQ(fake.accessibility->attributeValue(kept, "AXMain"), AXObject{true});
    QApplication::processEvents();
    EXPECT_TRUE(raised(overClosed));
    EXPECT_EQ(fake.accessibility->attributeValue(moved, "AXMain"), AXObject{true});
    EXPECT_EQ(fake.accessibility->attributeValue(kept, "AXMain"), AXObject{false});
}

TEST_F(ListPanelTest, RowButtonsActThroughAccessibilityAndRefresh) {
    const AXElementRef closing = fake.accessibility->addWindow(viewerPid, "Closing");
    addButton(closing, "AXCloseButton", true, [this, closing] {
        fake.accessibility->destroyElement(closing);
        return AXError{AXError::success};
    });
    const AXElementRef other = fake.accessibility->addWindow(viewerPid, "Other");
    addButton(other, "AXZoomButton", true);
    makeRoot();
    showPanel();
    ListRowsView* rows = view().rows();
    ASSERT_EQ(rows->count(), 2);
    const auto click = [&](int row, ListRowsView::Button button) {
        QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier,
                          rows->buttonRect(row, button).center());
    };

    // A button pressed and released off it does nothing.
    fake.accessibility->clearCalls();
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier,
                      rows->buttonRect(0, ListRowsView::close).center());
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, rows->titleRect(0).center());
    EXPECT_EQ(actions(), Lines{});

    // Close: the window goes, and the list with it.
    click(0, ListRowsView::close);
    EXPECT_EQ(actions(), Lines{"perform AXPress"});
    ASSERT_EQ(rows->count(), 1);
    EXPECT_EQ(titles(rows), QStringList{"Other"});
    // The user clicks next on what the panel then shows.
    QApplication::processEvents();

    // Minimise: the rebuilt row shows it minimised.
    click(0, ListRowsView::minimize);
    EXPECT_EQ(fake.accessibility->attributeValue(other, "AXMinimized"), AXObject{true});
    EXPECT_TRUE(rows->titleFont(0).italic());

    // Zoom presses the zoom button.
    fake.accessibility->clearCalls();
    click(0, ListRowsView::zoom);
    EXPECT_EQ(actions(), Lines{"perform AXPress"});
    EXPECT_EQ(rows->count(), 1);
}

// To accessibility tools the rows are buttons named by their titles, whose press raises the
// window and whose further actions are the row's buttons; they follow the list as it changes.
TEST_F(ListPanelTest, RowsAreButtonsToAccessibilityTools) {
    const AXElementRef first = fake.accessibility->addWindow(viewerPid, "First");
    const AXElementRef second = fake.accessibility->addWindow(viewerPid, "Second");
    addButton(second, "AXZoomButton", true);
    makeRoot();
    showPanel();
    ListRowsView* rows = view().rows();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* row = list->child(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::Button);
    EXPECT_EQ(row->text(QAccessible::Name), "Second");
    EXPECT_EQ(list->indexOfChild(row), 1);
    EXPECT_EQ(row->rect(), QRect(rows->mapToGlobal(rows->rowRect(1).topLeft()),
                                 rows->rowRect(1).size()));
    const QPoint overFirst = rows->mapToGlobal(rows->rowRect(0).center());
    EXPECT_EQ(list->childAt(overFirst.x(), overFirst.y()), list->child(0));

    QAccessibleActionInterface* actionsOfRow = row->actionInterface();
    ASSERT_TRUE(actionsOfRow);
    fake.accessibility->clearCalls();
    actionsOfRow->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(actions(), (Lines{"set AXFrontmost", "perform AXRaise"}));
    fake.accessibility->clearCalls();
    actionsOfRow->doAction(QStringLiteral("zoom"));
    EXPECT_EQ(actions(), Lines{"perform AXPress"});

    // The first window gone, the interface follows its window to the top; none is left for
    // the gone one.
    fake.accessibility->destroyElement(first);
    root->listWindowViewModel()->refresh();
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_TRUE(row->isValid());
    EXPECT_EQ(list->indexOfChild(row), 0);
    EXPECT_EQ(list->child(0), row);
}

TEST_F(ListPanelTest, TheApplicationMenuSelectsAndRegroups) {
    auto zoo = launchApp(10, "com.example.zoo", "Zoo");
    fake.accessibility->addWindow(10, "Cage");
    launchApp(11, "com.example.apple", "apple");
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    AppMenu* menu = list.appMenu();

    menu->popup(list.appMenuButton()->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(menuTexts(menu), (QStringList{"-", "apple", "Finder", "Zoo"}));
    QAction* zooEntry = menu->actions()[3];
    QMenu* submenu = QMenu::menuInAction(zooEntry);
    ASSERT_TRUE(submenu);
    EXPECT_EQ(menuTexts(submenu), (QStringList{"Favorite", "Hide"}));
    EXPECT_FALSE(zooEntry->icon().isNull());

    // Clicking the entry itself selects the application and closes the menu.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(zooEntry).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(list.appMenuButton()->text(), "Zoo");
    ASSERT_TRUE(list.rows());
    EXPECT_EQ(titles(list.rows()), QStringList{"Cage"});

    // "Favorite" moves it before the divider, where it offers only "Unfavorite".
    menu->popup(QPoint(0, 0));
    QMenu::menuInAction(menu->actions()[3])->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(defaults->getValue(preferences::favoriteApps()),
              preferences::BundleIdentifiers{"com.example.zoo"});
    menu->popup(QPoint(0, 0));
    EXPECT_EQ(menuTexts(menu), (QStringList{"Zoo", "-", "apple", "Finder"}));
    EXPECT_EQ(menuTexts(QMenu::menuInAction(menu->actions()[0])), QStringList{"Unfavorite"});

    // Return on an entry selects it too.
    menu->setActiveAction(menu->actions()[3]);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(list.appMenuButton()->text(), "Finder");

    // "Hide" takes the application out of the menu; the selection stays.
    menu->popup(QPoint(0, 0));
    QMenu::menuInAction(menu->actions()[2])->actions()[1]->trigger();  // apple: Hide
    menu->close();
    menu->popup(QPoint(0, 0));
    EXPECT_EQ(menuTexts(menu), (QStringList{"Zoo", "-", "Finder"}));
    menu->close();
    EXPECT_EQ(list.appMenuButton()->text(), "Finder");
    (void)zoo;
}

// A long session switches applications through the menu hundreds of times: each opening
// builds the menu anew, and nothing of the earlier openings may stay behind, neither the
// entries nor what the toolkit drew of them (the icons of each entry, the arrow of the entry
// highlighted on the way). The memory in use after 50 switches is the memory in use after 200.
TEST_F(ListPanelTest, SwitchingThroughTheMenuLeavesNothingOfEarlierOpeningsBehind) {
    const platform::Image windowIcon = platform::Image::ofPixels(
        platform::ArgbImage{.width = 48, .height = 48,
                            .pixels = std::vector<std::uint32_t>(48 * 48, 0xFF3366CC)});
    // Icons of every kind an entry draws: a window's pixels, the symbol standing in for a
    // missing one, and an image file.
    fake.launch(platform::FakeApplicationDescription{.pid = 10,
                                                     .bundleIdentifier = "com.example.alder",
                                                     .localizedName = "Alder",
                                                     .bundleURL = "/Applications/Alder.app",
                                                     .icon = windowIcon},
                platform::PropertyListDictionary{{"CFBundleName", "Alder"}});
    launchApp(11, "com.example.birch", "Birch");
    const std::filesystem::path iconFile = directory.path() / "cedar.png";
    ASSERT_TRUE(QImage(32, 32, QImage::Format_ARGB32).save(QString::fromStdString(iconFile)));
    fake.launch(platform::FakeApplicationDescription{.pid = 12,
                                                     .bundleIdentifier = "com.example.cedar",
                                                     .localizedName = "Cedar",
                                                     .bundleURL = "/Applications/Cedar.app",
                                                     .icon = platform::Image::file(iconFile)},
                platform::PropertyListDictionary{{"CFBundleName", "Cedar"}});
    for (pid_t pid : {10, 11, 12}) fake.accessibility->addWindow(pid, "Window");
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    AppMenu* menu = list.appMenu();

    // Entries in the menu's order: Alder, Birch, Cedar, Finder; each choice moves on by one,
    // highlighting the entries on the way as the keys do.
    const QStringList names{"Alder", "Birch", "Cedar", "Finder"};
    auto switchTo = [&](int entry) {
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        for (int i = 0; i <= entry; ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
            QApplication::processEvents();
        }
        QTest::keyClick(menu, Qt::Key_Return);
        QApplication::processEvents();
        // The rows of the application before go as the event loop would take them; the
        // fake's log of calls is no part of the program.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fake.accessibility->clearCalls();
        return list.appMenuButton()->text() == names[entry];
    };
    std::size_t afterFifty = 0;
    for (int made = 1; made <= 200; ++made) {
        ASSERT_TRUE(switchTo(made % 4)) << "switch " << made;
        if (made == 50) afterFifty = heapInUse();
    }
    const std::size_t afterTwoHundred = heapInUse();
    // Offscreen, the toolkit's platform keeps some tens of bytes of each switch's drawing for
    // itself; an entry's icon alone is a kilobyte.
    EXPECT_LT(afterTwoHundred, afterFifty + 48 * 1024)
        << "grew by " << (afterTwoHundred - afterFifty) << " bytes";
}

// While the menu is open, its window has the focus, and the application follows the focus
// object in it (for input methods): once, however often an entry was chosen before.
TEST_F(ListPanelTest, TheMenuIsFollowedOnceHoweverOftenItWasChosenFrom) {
    makeRoot();
    showPanel();
    AppMenu* menu = view().appMenu();
    auto open = [&] {
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        return QGuiApplication::focusWindow() == menu->windowHandle();
    };
    for (int opening = 1; opening <= 10; ++opening) {
        ASSERT_TRUE(open()) << "opening " << opening;
        // The menu's one entry, the file viewer, chosen again.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_FALSE(menu->isVisible()) << "opening " << opening;
    }
    ASSERT_TRUE(open());
    int followed = 0;
    const QMetaObject::Connection counting = QObject::connect(
        qApp, &QGuiApplication::focusObjectChanged, [&followed] { ++followed; });
    Q_EMIT menu->windowHandle()->focusObjectChanged(menu);
    QObject::disconnect(counting);
    menu->close();
    EXPECT_EQ(followed, 1);
}

}  // namespace
}  // namespace quillary::ui
