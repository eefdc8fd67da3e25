#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/Dispatch.h"
#include "e2e/DisplayProcesses.h"
#include "e2e/PanelProbes.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/TestInput.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace quillary::e2e {

// What the tests of the whole program share: a private display, the test's own connection to
// it with its window reads and input, and the bundle's program. They end in the reverse
// order: the program first, then what it left behind, then the display they ran on.
class ProgramTest : public ::testing::Test {
protected:
    static constexpr auto patience = e2e::patience;

    // Takes the display and opens the test's connection, window reads and input on it.
    void attach(std::unique_ptr<PrivateDisplay> privateDisplay) {
        display = std::move(privateDisplay);
        connection = platform::X11Connection::open(display->name());
        windows = std::make_unique<platform::X11Windows>(*connection);
        input = std::make_unique<TestInput>(display->name());
    }

    void TearDown() override {
        quillary.reset();
        sweep.reset();
        input.reset();
        windows.reset();
        connection.reset();
        display.reset();
    }

    // Delivers X events until the condition holds.
    bool eventually(const std::function<bool()>& condition) {
        return dispatchUntil(*connection, condition, patience);
    }

    // The managed, viewable window with that title, once there is one.
    xcb_window_t managedWindowTitled(const std::string& title) {
        xcb_window_t found = XCB_NONE;
        EXPECT_TRUE(eventually([&] {
            for (xcb_window_t window : windows->clientList()) {
                try {
                    if (windows->title(window) == title && input->isViewable(window)) {
                        found = window;
                        return true;
                    }
                } catch (const platform::X11Error&) {
                    // gone meanwhile
                }
            }
            return false;
        })) << "no window titled " << title;
        return found;
    }

    // A front application that changes after the start closes the panel the program shows
    // then, as a user's switch would: the window manager first takes in every window mapped so
    // far, and then the focus it gave them.
    void settleFrontWindow() {
        windowManagerRoundTrip();
        windowManagerRoundTrip();
    }

    // Returns once the window manager has handled every event that reached it before: it
    // answers a request for frame extents in turn, where it supports one, and in any case
    // passes on the configuration that a window it does not manage asks for (a top-level
    // window never mapped), which it sees in turn too. The focus it gives a window it maps
    // comes back to it as an event, which a second round trip sees handled.
    void windowManagerRoundTrip() {
        xcb_connection_t* xcb = connection->xcb();
        const xcb_window_t probe = xcb_generate_id(xcb);
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, probe, connection->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t extents = connection->ewmh()->_NET_FRAME_EXTENTS;
        const bool answersExtents =
            windows->supports(connection->ewmh()->_NET_REQUEST_FRAME_EXTENTS);
        if (answersExtents) {
            xcb_ewmh_request_frame_extents(connection->ewmh(), connection->screenNumber(), probe);
        } else {
            const std::uint32_t size[] = {2, 2};
            xcb_configure_window(xcb, probe, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 size);
        }
        connection->flush();
        EXPECT_TRUE(eventually([&] {
            if (!answersExtents) {
                xcb_get_geometry_reply_t* geometry =
                    xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, probe), nullptr);
                const bool passedOn = geometry != nullptr && geometry->width == 2;
                std::free(geometry);
                return passedOn;
            }
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                xcb, xcb_get_property(xcb, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            const bool answered = reply != nullptr && reply->value_len == 4;
            std::free(reply);
            return answered;
        })) << "the window manager did not answer a request of a window it does not manage";
        xcb_destroy_window(xcb, probe);
        connection->flush();
    }

    // The program's panel, once it shows (XCB_NONE, the test failed, where it never does).
    xcb_window_t shownPanel() {
        xcb_window_t found = XCB_NONE;
        const bool shown = eventually([&] {
            found = quillary->findPanel(*connection);
            return found != XCB_NONE && input->isViewable(found);
        });
        EXPECT_TRUE(shown) << "the panel never showed";
        return shown ? found : XCB_NONE;
    }

    // Whether the program has handled what reached the window so far: Qt answers a ping of the
    // window manager's protocol, sent to any of its windows, from its event queue, in order,
    // and the answer reaches the root window after every request made while handling what came
    // before. Qt sends it to those that listen for changes of the root window itself.
    bool programHasHandledInput(xcb_window_t window) {
        connection->selectEvents(connection->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        const std::uint32_t serial = ++sentPings;
        std::uint32_t answered = 0;
        const platform::X11Subscription answers =
            connection->subscribe([&](const xcb_generic_event_t& event) {
                if (auto got = pingAnswer(*connection, event)) answered = std::max(answered, *got);
            });
        sendPing(*connection, window, serial);
        return eventually([&] { return answered >= serial; });
    }

    std::unique_ptr<PrivateDisplay> display;
    // Made, where a test needs it, after the display and before the program: it ends
    // whatever of the program's survives the test, once the program the test started is
    // gone.
    std::unique_ptr<DisplayProcessSweep> sweep;
    std::shared_ptr<platform::X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::unique_ptr<TestInput> input;
    std::unique_ptr<QuillaryProgram> quillary;

private:
    std::uint32_t sentPings = 0;
};

}  // namespace quillary::e2e
