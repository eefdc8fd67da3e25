// Events that synchronous requests take off the socket wait in memory, where the socket no
// longer announces them: the connection asks its owner, through the wake-up handler, for a
// dispatch. An operation making a request for each of thousands of windows must not ask for
// thousands of dispatches, each a posted event and a read of the socket.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>

#include "e2e/PrivateDisplay.h"
#include "platform/x11/X11Connection.h"

namespace {

using platform::X11Connection;
using quillary::e2e::PrivateDisplay;

class X11WakeUpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        connection = X11Connection::open(display_->name());
        other = X11Connection::open(display_->name());
        type = connection->atom("_QUILLARY_TEST_MESSAGE");
        subscription = connection->subscribe([this](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                reinterpret_cast<const xcb_client_message_event_t&>(event).type == type) {
                ++delivered;
            }
        });
        connection->setWakeUpHandler([this] { ++wakeUps; });
        connection->dispatchPending();
    }
    void TearDown() override {
        connection->setWakeUpHandler({});
        subscription.cancel();
    }

    // Another client's message to the connection, read off the socket by a request of the
    // connection's own (as a listing's reads do), then taken into the dispatch queue.
    void messageReadWithARequest() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = connection->ownWindow();
        message.type = type;
        xcb_send_event(other->xcb(), 0, connection->ownWindow(), XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        ASSERT_TRUE(other->roundTrip());
        ASSERT_TRUE(connection->roundTrip());
        connection->collectQueuedEvents();
    }

    static std::unique_ptr<PrivateDisplay> display_;
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<X11Connection> other;
    xcb_atom_t type = XCB_NONE;
    platform::X11Subscription subscription;
    int delivered = 0;
    int wakeUps = 0;
};

std::unique_ptr<PrivateDisplay> X11WakeUpTest::display_;

TEST_F(X11WakeUpTest, EventsReadByManyRequestsAskForOneDispatchUntilItRuns) {
    constexpr int requests = 50;
    for (int i = 0; i < requests; ++i) messageReadWithARequest();
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(delivered, 0) << "only a dispatch delivers";

    // The one dispatch delivers what every request read.
    EXPECT_EQ(connection->dispatchPending(), static_cast<std::size_t>(requests));
    EXPECT_EQ(delivered, requests);

    // An event read after it asks again: it is no longer awaited.
    messageReadWithARequest();
    EXPECT_EQ(wakeUps, 2);
    connection->dispatchPending();
    EXPECT_EQ(delivered, requests + 1);

    // Nothing waiting in memory: nothing to wake for.
    connection->collectQueuedEvents();
    EXPECT_EQ(wakeUps, 2);
}

}  // namespace
