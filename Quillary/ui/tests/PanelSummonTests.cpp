/*
 * Drives the real panel on the fake desktop through posted desktop events: the chord posted to
 * another application shows it, and each test then checks its visibility, its opacity and its
 * frame against the pointer and the primary screen's work area. Escape's key release, another
 * application coming to the front, and the pointer moving away each close it. The fake event
 * source's pointer location, the workspace's frontmost application and the window's alpha value
 * are shared between steps, so each test sets the location before chording and closes the window
 * before the next showing.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

#include "Quillary/Preferences.h"
#include "UiFixture.h"

namespace quillary::ui {
namespace {

using platform::Event;
using platform::EventType;
using Target = platform::FakeEventMonitors::Target;
namespace flag = platform::ModifierFlag;
namespace key = platform::KeyCodes;

// The panel as the user summons and dismisses it: the chord, Escape, another application in
// front, and the pointer moving away.
class PanelSummonTest : public testing::UiTest {
protected:
    // The editor is made frontmost before the root is made, so the root starts with another
    // application in front.
    void SetUp() override {
        UiTest::SetUp();
        editor = launchApp(10, "com.example.editor", "Editor").application;
        fake.workspace->setFrontmostApplication(editor);
        makeRoot();
    }
    // Control, Option and Shift pressed in turn, then released, in another application.
    void chord() {
        pressChordElsewhere();
        // Only Shift's release is posted, with Control and Option still in the flags; this event
        // follows the presses that pressChordElsewhere posted.
        fake.events->post(Event{.type = EventType::flagsChanged,
                                .keyCode = key::shift,
                                .modifierFlags = flag::control | flag::option},
                          Target::otherApplication);
    }
    Window& window() const { return *root->mainWindowController()->window(); }
    platform::CGRect frame() const { return window().frame(); }

    std::shared_ptr<platform::FakeRunningApplication> editor;
};

TEST_F(PanelSummonTest, TheChordShowsThePanelOpaqueAtThePointerAndEscapeClosesIt) {
    fake.events->setLocation({600, 500});
    // A low alpha before the chord shows that the showing itself restores full opacity.
    window().setAlphaValue(0.1);
    chord();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(window().alphaValue(), 1.0);
    EXPECT_NEAR(panel()->windowOpacity(), 1.0, 1e-9);
    const platform::CGRect shown = frame();
    // The centre is the origin plus half the size; the tolerance of 1 allows for rounding. With
    // the pointer at (600, 500), the centre should be within a point of it.
    EXPECT_NEAR(shown.origin.x + shown.size.width / 2, 600, 1);
    EXPECT_NEAR(shown.origin.y + shown.size.height / 2, 500, 1);

    // It is the key release, not a press, that closes the panel.
    fake.events->post(Event{.type = EventType::keyUp, .keyCode = key::escape},
                      Target::otherApplication);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(PanelSummonTest, ThePanelStaysInsideTheWorkAreaNearItsEdges) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is truncated to whole points so that it can be checked with QRect::contains
    // against the work area.
    const auto inside = [&](const platform::CGRect& shown) {
        return QRect(static_cast<int>(shown.origin.x), static_cast<int>(shown.origin.y),
                     static_cast<int>(shown.size.width), static_cast<int>(shown.size.height));
    };
    struct Case {
        const char* where;
        QPoint pointer;
    };
    // The pointer is 5 points inside each corner, and in the last case 40 points past the
    // bottom-right corner, where a panel centred on the pointer would stick out.
    for (const Case& c : {Case{"top left", area.topLeft() + QPoint(5, 5)},
                          Case{"top right", area.topRight() + QPoint(-5, 5)},
                          Case{"bottom left", area.bottomLeft() + QPoint(5, -5)},
                          Case{"bottom right", area.bottomRight() - QPoint(5, 5)},
                          Case{"beyond the corner", area.bottomRight() + QPoint(40, 40)}}) {
        SCOPED_TRACE(c.where);
        fake.events->setLocation(
            {static_cast<double>(c.pointer.x()), static_cast<double>(c.pointer.y())});
        chord();
        ASSERT_TRUE(panel()->isVisible());
        EXPECT_TRUE(area.contains(inside(frame()))) << c.pointer.x() << "," << c.pointer.y();
        // Closing between cases makes each chord a fresh showing that is placed again.
        window().close();
    }

    // Where it fits it is centred on the pointer.
    fake.events->setLocation(
        {static_cast<double>(area.center().x()), static_cast<double>(area.center().y())});
    chord();
    EXPECT_NEAR(frame().origin.x + frame().size.width / 2, area.center().x(), 1);
    EXPECT_NEAR(frame().origin.y + frame().size.height / 2, area.center().y(), 1);
    window().close();

    // Content that grows while the panel shows at the bottom edge keeps it on screen.
    fake.events->setLocation(
        {static_cast<double>(area.center().x()), static_cast<double>(area.bottom() - 5)});
    // The pointer is 5 points above the bottom edge, where any growth must push the panel up to
    // stay inside.
    chord();
    ASSERT_TRUE(area.contains(inside(frame())));
    const double heightBefore = frame().size.height;
    for (int i = 0; i < 6; ++i)
        fake.accessibility->addWindow(viewerPid, "Window " + std::to_string(i));
    root->listWindowViewModel()->refresh();
    QApplication::processEvents();
    // Checking that the height really grew keeps the containment check below from passing
    // trivially.
    ASSERT_GT(frame().size.height, heightBefore);
    EXPECT_TRUE(area.contains(inside(frame())));
}

TEST_F(PanelSummonTest, EscapeInTheApplicationMenuClosesOnlyTheMenu) {
    const auto releaseEscape = [&] {
        fake.events->post(Event{.type = EventType::keyUp, .keyCode = key::escape},
                          Target::otherApplication);
    };
    chord();
    ASSERT_TRUE(panel()->isVisible());
    QMenu* menu = view().appMenuButton()->menu();
    ASSERT_TRUE(menu);
    menu->popup(panel()->geometry().center());
    ASSERT_TRUE(menu->isVisible());

    // The menu takes the press and closes; the release leaves the panel open.
    QTest::keyPress(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    releaseEscape();
    EXPECT_TRUE(panel()->isVisible());

    // The next Escape is the panel's again.
    releaseEscape();
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(PanelSummonTest, AnotherApplicationInFrontClosesThePanel) {
    chord();
    ASSERT_TRUE(panel()->isVisible());
    auto mail = launchApp(11, "com.example.mail", "Mail").application;
    fake.workspace->setFrontmostApplication(mail);
    EXPECT_FALSE(panel()->isVisible());

    // This application coming to the front leaves it open.
    chord();
    // The application making itself frontmost leaves the panel open.
    fake.workspace->setFrontmostApplication(self);
    EXPECT_TRUE(panel()->isVisible());
}

TEST_F(PanelSummonTest, ThePanelFadesAwayFromThePointerAndCloses250PointsOff) {
    fake.events->setLocation({600, 500});
    chord();
    ASSERT_TRUE(panel()->isVisible());
    // While the panel is shown, two pointer monitors are installed; once it closes, none remain.
    ASSERT_EQ(root->monitors().pointerMonitors().size(), 2u);
    const platform::CGRect shown = frame();

    // 125 points right of the frame is half of the 250 at which it closes, and the expected alpha
    // there is 0.5. The Qt window opacity is checked with a looser tolerance than the alpha value.
    fake.events->movePointer({shown.maxX() + 125, 500});
    EXPECT_NEAR(window().alphaValue(), 0.5, 1e-9);
    EXPECT_NEAR(panel()->windowOpacity(), 0.5, 0.01);
    EXPECT_TRUE(panel()->isVisible());

    fake.events->movePointer({600, shown.maxY() + 250});
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(window().alphaValue(), 0.0);
    EXPECT_TRUE(root->monitors().pointerMonitors().empty());

    // The next chord brings it back opaque.
    chord();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(window().alphaValue(), 1.0);
}

}  // namespace
}  // namespace quillary::ui
