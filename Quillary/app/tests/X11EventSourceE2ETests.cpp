#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>

#include "X11EventSource.h"
#include "e2e/PrivateDisplay.h"
#include "platform/x11/X11Connection.h"

namespace {

using namespace std::chrono_literals;

// An event that a synchronous request took off the socket with its reply waits in memory, where
// the socket no longer announces it. The loop hears of it all the same before it waits on,
// however quiet the display stays (a second start's request to reopen was lost this way).
TEST(X11EventSourceTest, AnEventReadWithAReplyIsDeliveredBeforeTheLoopWaits) {
    quillary::e2e::PrivateDisplay display{{.windowManager = false}};
    int argc = 1;
    char name[] = "X11EventSourceTest";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const std::shared_ptr<platform::X11Connection> connection =
        platform::X11Connection::open(display.name());
    const quillary::program::X11EventSource source(connection);
    const xcb_atom_t type = connection->atom("_QUILLARY_TEST_MESSAGE");
    int heard = 0;
    const platform::X11Subscription subscription =
        connection->subscribe([&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                reinterpret_cast<const xcb_client_message_event_t&>(event).type == type) {
                ++heard;
            }
        });
    // The source's first look, at what came while it was made, is behind.
    QCoreApplication::processEvents();

    // Another client's message, sent before this connection's next request is answered: the
    // wait for that answer reads the message too.
    const std::shared_ptr<platform::X11Connection> other =
        platform::X11Connection::open(display.name());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = connection->ownWindow();
    message.type = type;
    xcb_send_event(other->xcb(), 0, connection->ownWindow(), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    ASSERT_TRUE(other->roundTrip());
    ASSERT_TRUE(connection->roundTrip());

    QEventLoop loop;
    QTimer look;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (heard > 0 || std::chrono::steady_clock::now() >= deadline) loop.quit();
    });
    look.start(10);
    loop.exec();
    EXPECT_EQ(heard, 1) << "the message waited in memory";
}

}  // namespace
