#include <gtest/gtest.h>

#include <QScrollBar>
#include <optional>
#include <string>
#include <vector>

#include "Quillary/Preferences.h"
#include "UiFixture.h"

namespace quillary::ui {
namespace {

// How the rows' scroller is laid out as the panel's window shows: after its children have
// shown, before it maps and anything of it is painted.
struct Showing {
    bool scrollBarShown = false;
    int viewportWidth = 0;
    bool operator==(const Showing&) const = default;
};

void PrintTo(const Showing& showing, std::ostream* out) {
    *out << (showing.scrollBarShown ? "scroll bar, " : "no scroll bar, ") << "viewport "
         << showing.viewportWidth << " wide";
}

struct Case {
    const char* name;
    int windows;
    // The pointer's monitor's work area; none: the screen's.
    std::optional<platform::CGRect> workArea;
    bool scrolls;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each showing of the panel is laid out before it maps, for the room it has then: the scroll bar
// shows exactly when the rows need it. A scroll bar shown by mistake costs more than its room:
// painting its groove starts the raster engine's thread pool.
class PanelShowingTest : public testing::UiTest {
protected:
    struct Recorder final : QObject {
        ListWindowView* view = nullptr;
        std::vector<Showing> showings;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && watched == view->window()) {
                QScrollArea* scroller = view->rowScroller();
                showings.push_back({scroller->verticalScrollBar()->isVisibleTo(scroller),
                                    scroller->viewport()->width()});
            }
            return false;
        }
    };

    // Records the showings of the panel of a root made already.
    void recordShowings() {
        recorder.view = &view();
        panel()->installEventFilter(&recorder);
    }
    const std::vector<Showing>& showings() const { return recorder.showings; }

    Recorder recorder;
};

// The panel the program shows at its start is laid out as every later showing is.
class PanelFirstShowTest : public PanelShowingTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PanelFirstShowTest, TheStartUpPanelHasAScrollBarExactlyWhereLaterShowingsHaveOne) {
    const Case& c = GetParam();
    for (int i = 0; i < c.windows; ++i) {
        fake.accessibility->addWindow(viewerPid, "Window " + std::to_string(i));
    }
    if (c.workArea) fake.events->setWorkAreas({*c.workArea});
    fake.events->setLocation({350, 240});
    defaults->setValue(false, preferences::needsShowingInstructions());
    makeRoot();
    recordShowings();

    // Shown by the start, then closed and summoned by the chord.
    root->start();
    QApplication::processEvents();
    root->mainWindowController()->close();
    pressChordElsewhere();
    QApplication::processEvents();

    ASSERT_TRUE(panel()->isVisible());
    ASSERT_EQ(showings().size(), 2u);
    EXPECT_EQ(showings()[0].scrollBarShown, c.scrolls);
    EXPECT_EQ(showings()[0], showings()[1]);
    // Nothing is laid out anew once shown.
    QScrollArea* scroller = view().rowScroller();
    EXPECT_EQ(scroller->verticalScrollBar()->isVisibleTo(scroller), c.scrolls);
    EXPECT_EQ(scroller->viewport()->width(), showings()[1].viewportWidth);
    EXPECT_EQ(view().rows()->width(), scroller->viewport()->width());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PanelFirstShowTest,
    ::testing::Values(Case{"Fitting", 4, std::nullopt, false},
                      Case{"TallerThanTheWorkArea", 40, platform::CGRect{{100, 80}, {500, 320}},
                           true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Moved to a monitor with less room while hidden, the panel shows with the scroll bar its rows
// now need, and back on the larger one without it: its size changes as it is placed, after the
// rows were laid out.
TEST_F(PanelShowingTest, AShowingOnAMonitorWithLessRoomHasTheScrollBarFromTheStart) {
    for (int i = 0; i < 12; ++i) {
        fake.accessibility->addWindow(viewerPid, "Window " + std::to_string(i));
    }
    fake.events->setWorkAreas({{{0, 0}, {600, 900}}, {{600, 0}, {600, 200}}});
    fake.events->setLocation({300, 450});
    makeRoot();
    recordShowings();

    for (const platform::CGPoint pointer :
         {platform::CGPoint{300, 450}, platform::CGPoint{900, 100}, platform::CGPoint{300, 450}}) {
        fake.events->setLocation(pointer);
        pressChordElsewhere();
        QApplication::processEvents();
        root->mainWindowController()->close();
    }

    ASSERT_EQ(showings().size(), 3u);
    EXPECT_FALSE(showings()[0].scrollBarShown);
    EXPECT_TRUE(showings()[1].scrollBarShown);
    EXPECT_EQ(showings()[2], showings()[0]);
    // The panel is wider by the bar: the rows keep their width.
    EXPECT_EQ(showings()[1].viewportWidth, showings()[0].viewportWidth);
}

}  // namespace
}  // namespace quillary::ui
