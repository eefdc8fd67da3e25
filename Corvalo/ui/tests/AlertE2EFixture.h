// What the alert's end-to-end tests share: the display this process's Qt runs on, and a fixture
// that waits for what the server shows and takes pictures of it.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "e2e/PrivateDisplay.h"
#include "e2e/Screenshot.h"
#include "e2e/TestInput.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace alert_e2e {

using platform::X11Rect;
using namespace std::chrono_literals;

// Made by main before the application object.
inline quillary::e2e::PrivateDisplay* display = nullptr;

// Bounds a failing test only: the tests wait for what the server shows, never for time.
inline constexpr auto patience = 15s;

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
    // it, Qt has heard where it was put (the widget's geometry is the one the server gives the
    // window), and the server shows the window as Qt paints it now. The window manager may
    // move a window as it frames it, and Qt learns of that from an event of its own
    // connection: before it has handled it, the widget's places on the screen are where Qt
    // asked the window to go, not where it is.
    xcb_window_t waitUntilShown(QWidget* widget, const char* what) {
        const auto window = static_cast<xcb_window_t>(widget->winId());
        const bool shown = eventually([&] {
            const std::vector<xcb_window_t> clients = windows->clientList();
            if (!input->isViewable(window) ||
                std::find(clients.begin(), clients.end(), window) == clients.end() ||
                !windows->property(window, connection->ewmh()->_NET_FRAME_EXTENTS)) {
                return false;
            }
            const X11Rect placed = placeOf(window);
            return placed == globalRect(widget) && showsAsPainted(widget, shot(placed));
        });
        EXPECT_TRUE(shown) << what << " never showed where Qt has it, painted";
        return window;
    }

    // The window's own area (without the window manager's frame) as the server has it, in
    // root coordinates.
    X11Rect placeOf(xcb_window_t window) {
        xcb_connection_t* c = connection->xcb();
        const platform::XcbPtr<xcb_translate_coordinates_reply_t> origin{
            xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, window, connection->root(), 0, 0), nullptr)};
        const platform::XcbPtr<xcb_get_geometry_reply_t> size{
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)};
        if (!origin || !size) return {};
        return {origin->dst_x, origin->dst_y, size->width, size->height};
    }

    platform::ArgbImage shot(const X11Rect& area) {
        return quillary::e2e::grabScreen(connection->xcb(), area);
    }

    // Whether the pixels are those Qt draws for the widget's window now: its first paint has
    // reached the server, and no change since is still on its way.
    static bool showsAsPainted(QWidget* widget, const platform::ArgbImage& shown) {
        const QImage painted = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!shown.isWhole() || painted.width() != static_cast<int>(shown.width) ||
            painted.height() != static_cast<int>(shown.height)) {
            return false;
        }
        for (int y = 0; y < painted.height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(painted.constScanLine(y));
            for (int x = 0; x < painted.width(); ++x) {
                if (((row[x] ^ shown.pixels[static_cast<std::size_t>(y) * shown.width +
                                            static_cast<std::size_t>(x)]) &
                     0xFFFFFFu) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    static bool inside(const X11Rect& inner, const X11Rect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + static_cast<int>(inner.width) <= outer.x + static_cast<int>(outer.width) &&
               inner.y + static_cast<int>(inner.height) <= outer.y + static_cast<int>(outer.height);
    }

    static X11Rect globalRect(const QWidget* widget) {
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        return {origin.x(), origin.y(), static_cast<std::uint32_t>(widget->width()),
                static_cast<std::uint32_t>(widget->height())};
    }

    std::shared_ptr<platform::X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::unique_ptr<quillary::e2e::TestInput> input;
};

}  // namespace alert_e2e
