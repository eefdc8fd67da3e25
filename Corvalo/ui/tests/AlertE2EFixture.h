// What the alert's end-to-end tests share: the display this process's Qt runs on, and a fixture
// that waits for what the server shows and takes pictures of it.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QtWindowShown.h"
#include "e2e/Screenshot.h"
#include "e2e/TestInput.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace alert_e2e {

using platform::X11Rect;
using namespace std::chrono_literals;

// Made by main before the application object.
inline quillary::e2e::PrivateDisplay* display = nullptr;

using quillary::e2e::patience;

class AlertE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        connection = platform::X11Connection::open(display->name());
        windows = std::make_unique<platform::X11Windows>(*connection);
        input = std::make_unique<quillary::e2e::TestInput>(display->name());
    }

    bool eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            connection->waitForEvents(std::chrono::steady_clock::now() + 10ms);
        }
    }

    // Waits until the window manager manages the widget's window and has framed and placed
    // it, and the server has it where Qt has it, painted as Qt paints it now.
    xcb_window_t waitUntilShown(QWidget* widget, const char* what) {
        const auto window = static_cast<xcb_window_t>(widget->winId());
        const bool shown = eventually([&] {
            const std::vector<xcb_window_t> clients = windows->clientList();
            return input->isViewable(window) &&
                   std::find(clients.begin(), clients.end(), window) != clients.end() &&
                   windows->property(window, connection->ewmh()->_NET_FRAME_EXTENTS) &&
                   quillary::e2e::shownAsQtHasIt(*connection, widget);
        });
        EXPECT_TRUE(shown) << what << " never showed where Qt has it, painted";
        return window;
    }

    platform::ArgbImage shot(const X11Rect& area) {
        return quillary::e2e::grabScreen(connection->xcb(), area);
    }

    static bool inside(const X11Rect& inner, const X11Rect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + static_cast<int>(inner.width) <= outer.x + static_cast<int>(outer.width) &&
               inner.y + static_cast<int>(inner.height) <= outer.y + static_cast<int>(outer.height);
    }

    static X11Rect globalRect(const QWidget* widget) { return quillary::e2e::placeInQt(widget); }

    std::shared_ptr<platform::X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::unique_ptr<quillary::e2e::TestInput> input;
};

}  // namespace alert_e2e
