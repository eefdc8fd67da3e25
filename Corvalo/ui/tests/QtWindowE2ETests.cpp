// A window on a real X server that another client unmaps while it shows: one that no window
// manager manages (a panel) is the program's alone to map and shows again; an ordinary window,
// which its window manager may unmap, and a window the program hid stay unmapped.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "AlertE2EFixture.h"
#include "CorvaloUI/QtWindow.h"

namespace {

using corvalo::QtWindow;
using namespace alert_e2e;

class QtWindowE2ETest : public AlertE2ETest {
protected:
    // Asked on the connection that unmaps, so that an answer comes after its requests.
    bool isMapped(xcb_window_t window) {
        xcb_connection_t* xcb = connection->xcb();
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes{
            xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr),
            &std::free};
        return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    }

    // Lets Qt handle what reached it for a while: for what must not happen.
    void runFor(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
};

TEST_F(QtWindowE2ETest, AWindowNoManagerManagesShowsAgainWhenAnotherClientUnmapsIt) {
    const struct {
        const char* what;
        Qt::WindowFlags flags;
        QtWindow::Activation activation;
        bool mappedAgain;
    } cases[] = {
        {"a panel no window manager manages",
         Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint,
         QtWindow::Activation::withoutFocus, true},
        {"an ordinary window", Qt::Window, QtWindow::Activation::takesFocus, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto widget = std::make_unique<QWidget>(nullptr, c.flags);
        widget->resize(200, 100);
        QtWindow window(std::move(widget), c.activation);
        const auto id = static_cast<xcb_window_t>(window.widget()->winId());

        // Hidden and shown again at once, as a chord just after Escape does; the hide asks a
        // window manager to withdraw the window.
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(eventually([&] { return input->isViewable(id); })) << "never shown";
        window.close();
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(eventually([&] { return input->isViewable(id); })) << "not shown again";

        // Unmapped by another client, as a window manager that answers that request late does.
        xcb_unmap_window(connection->xcb(), id);
        connection->flush();
        if (c.mappedAgain) {
            EXPECT_TRUE(eventually([&] { return input->isViewable(id); }))
                << "the window stayed unmapped while it shows";
        } else {
            runFor(std::chrono::milliseconds(500));
            EXPECT_FALSE(isMapped(id))
                << "the window was mapped again though its manager may hide it";
        }
        EXPECT_TRUE(window.isVisible());

        // Hidden by the program, it stays hidden.
        window.close();
        ASSERT_TRUE(eventually([&] { return !isMapped(id); }));
        runFor(std::chrono::milliseconds(500));
        EXPECT_FALSE(isMapped(id)) << "the window the program hid was mapped again";
    }
}

}  // namespace
