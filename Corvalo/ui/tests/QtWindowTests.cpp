#include "CorvaloUI/QtWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvalo {
namespace {

class RecordingDelegate final : public WindowDelegate {
public:
    std::vector<std::string> closed;
    // The frame's size as each change of size was told.
    std::vector<platform::CGSize> resized;
    void windowWillClose(Window* window) override {
        closed.push_back(window ? window->title() : "<nil>");
    }
    void windowDidResize(Window* window) override { resized.push_back(window->frame().size); }
};

TEST(QtWindowTest, EveryCloseOfAShownWindowIsToldOnce) {
    auto widget = std::make_unique<QWidget>();
    widget->setWindowTitle("Settings");
    QWidget* raw = widget.get();
    QtWindow window(std::move(widget), QtWindow::Activation::takesFocus);
    auto delegate = std::make_shared<RecordingDelegate>();
    window.setDelegate(delegate);

    window.close();  // not shown: nothing to tell
    window.makeKeyAndOrderFront();
    EXPECT_TRUE(window.isVisible());
    window.close();
    window.close();
    EXPECT_FALSE(raw->isVisible());

    // The window manager's close reaches the delegate as well.
    window.makeKeyAndOrderFront();
    raw->close();
    EXPECT_EQ(delegate->closed, (std::vector<std::string>{"Settings", "Settings"}));

    // The delegate is not kept alive by the window.
    window.makeKeyAndOrderFront();
    delegate.reset();
    window.close();
    EXPECT_FALSE(window.isVisible());
}

// A shown window that takes another size tells its delegate, with the new size in its frame; a
// hidden window, and a size that does not change, tell nothing.
TEST(QtWindowTest, AChangeOfSizeIsToldWhileTheWindowShows) {
    auto widget = std::make_unique<QWidget>();
    QWidget* raw = widget.get();
    raw->resize(200, 100);
    QtWindow window(std::move(widget), QtWindow::Activation::withoutFocus);
    auto delegate = std::make_shared<RecordingDelegate>();
    window.setDelegate(delegate);
    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };

    raw->resize(300, 100);
    window.makeKeyAndOrderFront();
    settle();
    EXPECT_TRUE(delegate->resized.empty());

    raw->resize(400, 150);
    settle();
    raw->resize(400, 150);
    settle();
    ASSERT_EQ(delegate->resized.size(), 1u);
    // With whatever frame the platform draws around it.
    EXPECT_EQ(delegate->resized[0].width, raw->frameGeometry().width());
    EXPECT_EQ(delegate->resized[0].height, raw->frameGeometry().height());
    EXPECT_EQ(raw->size(), QSize(400, 150));

    window.close();
    raw->resize(200, 100);
    settle();
    EXPECT_EQ(delegate->resized.size(), 1u);
}

// Places the window at one point whenever its size changes, as the switcher's panel is centred
// on the pointer again.
class PlacingDelegate final : public WindowDelegate {
public:
    explicit PlacingDelegate(platform::CGPoint origin) : origin_(origin) {}
    void windowWillClose(Window*) override {}
    void windowDidResize(Window* window) override { window->setFrameOrigin(origin_); }

private:
    platform::CGPoint origin_;
};

// Where the window moved, each time it moved.
class MoveRecorder final : public QObject {
public:
    std::vector<QPoint> moves;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) moves.push_back(static_cast<QMoveEvent*>(event)->pos());
        return false;
    }
};

// A window that grows past the screen's edge while its delegate places it anew goes where the
// delegate puts it, in one move: not first inside the screen where it stood, where a click
// meant for it would find it for a moment.
TEST(QtWindowTest, AGrownWindowThatItsDelegatePlacesMovesOnce) {
    auto widget = std::make_unique<QWidget>();
    QWidget* raw = widget.get();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    raw->resize(200, 100);
    QtWindow window(std::move(widget), QtWindow::Activation::withoutFocus);
    window.setFrameOrigin({static_cast<double>(screen.right() - 250),
                           static_cast<double>(screen.top() + 40)});
    const platform::CGPoint placed{static_cast<double>(screen.left() + 10),
                                   static_cast<double>(screen.top() + 10)};
    auto delegate = std::make_shared<PlacingDelegate>(placed);
    window.setDelegate(delegate);
    window.makeKeyAndOrderFront();
    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    settle();
    MoveRecorder recorder;
    raw->installEventFilter(&recorder);

    raw->resize(400, 100);
    settle();
    raw->removeEventFilter(&recorder);
    EXPECT_EQ(raw->frameGeometry().topLeft(), QPoint(screen.left() + 10, screen.top() + 10));
    EXPECT_EQ(recorder.moves, std::vector<QPoint>{raw->pos()});
}

}  // namespace
}  // namespace corvalo

namespace corvalo {
namespace {

struct NamedController final : QtWindowController {
    using QtWindowController::QtWindowController;
};

std::size_t topLevelCount() { return QApplication::topLevelWidgets().size(); }

TEST(WindowControllerCreatorsTest, ConfigureThenControlOrLeaveNoWindowBehind) {
    const std::size_t before = topLevelCount();
    auto configured = makeWindowController<NamedController>(
        [](QtWindow& window) { window.widget()->setWindowTitle("Configured"); });
    ASSERT_TRUE(configured->window());
    EXPECT_EQ(configured->window()->title(), "Configured");
    EXPECT_EQ(topLevelCount(), before + 1);
    configured.reset();
    EXPECT_EQ(topLevelCount(), before);

    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(makeWindowController([](QtWindow&) { throw Refused("no"); }), Refused);
    EXPECT_EQ(topLevelCount(), before);  // the window made for it is gone

    auto empty = makeWindowController(false);
    EXPECT_EQ(empty->window(), nullptr);
    empty->showWindow();  // nothing to show, nothing happens
    empty->close();
    EXPECT_NE(makeWindowController(true)->window(), nullptr);
}

}  // namespace
}  // namespace corvalo
