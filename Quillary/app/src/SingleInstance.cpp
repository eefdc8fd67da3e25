/*
 * Makes this process the one instance per user and display, or hands the start over to the
 * instance that is already running, using client messages between the two processes' own windows.
 * In claim, each pass reads the owner of the per-user selection under a server grab and takes the
 * selection when it has none. Otherwise it asks the owner once to reopen, then dispatches events
 * in slices of at most lookAgain until the answer arrives, the deadline passes or the owner
 * changes. answerReopens is the owner's side: it answers the window named in each request, then
 * runs the callback.
 */
#include "SingleInstance.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/x11/XcbReply.h"

namespace quillary::program {
namespace {

using Clock = platform::X11Connection::Clock;

// How often a start that waits for the instance's answer looks whether the instance is
// still there: one that is quitting gives up its selection without answering.
constexpr auto lookAgain = std::chrono::milliseconds(200);

// Both sides intern the same three names, so they agree on the atoms; the user id in the
// selection's name keeps each user's instance apart.
struct Atoms {
    xcb_atom_t selection;
    xcb_atom_t reopen;
    xcb_atom_t answer;

    explicit Atoms(platform::X11Connection& connection)
        : selection(connection.atom("_QUILLARY_INSTANCE_" + std::to_string(::getuid()))),
          reopen(connection.atom("_QUILLARY_REOPEN")),
          answer(connection.atom("_QUILLARY_REOPENED")) {}
};

// A message of that type to the client that made the window, naming `about`.
void sendMessage(platform::X11Connection& connection, xcb_window_t to, xcb_atom_t type,
                 xcb_window_t about) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = to;
    message.type = type;
    message.data.data32[0] = about;
    // An empty event mask makes the server deliver the event to the client that created `to`, and
    // to no other.
    xcb_send_event(connection.xcb(), 0, to, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // Flushed so the message leaves now, not with whatever request comes next.
    connection.flush();
}

const xcb_client_message_event_t* messageTo(const platform::X11Connection& connection,
                                            const xcb_generic_event_t& event, xcb_atom_t type) {
    // The top bit marks events that came through SendEvent; masking it lets the messages sent by
    // sendMessage match.
    if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return nullptr;
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    // Anything that is not a 32-bit message of this type to this connection's own window gives
    // nullptr, so other events pass by untouched.
    if (message.window != connection.ownWindow() || message.type != type || message.format != 32) {
        return nullptr;
    }
    return &message;
}

xcb_window_t ownerOf(platform::X11Connection& connection, xcb_atom_t selection) {
    xcb_connection_t* c = connection.xcb();
    return platform::takeReply(c, xcb_get_selection_owner_reply,
                               xcb_get_selection_owner(c, selection))
        ->owner;
}

}  // namespace

SingleInstance::Claim SingleInstance::claim(platform::X11Connection& connection,
                                            std::chrono::milliseconds patience) {
    const Atoms atoms(connection);
    xcb_connection_t* c = connection.xcb();
    const Clock::time_point deadline = Clock::now() + patience;
    bool answered = false;
    // Subscribed before the first request, so an answer dispatched during any later wait sets
    // `answered`.
    const platform::X11Subscription answers =
        connection.subscribe([&](const xcb_generic_event_t& event) {
            if (messageTo(connection, event, atoms.answer)) answered = true;
        });
    // The last owner asked, so each owner gets one request however many slices are waited; a new
    // owner gets its own request.
    xcb_window_t asked = XCB_NONE;
    for (;;) {
        // A selection's owner is only taken with a timestamp no older than the last change.
        const xcb_timestamp_t time = connection.serverTime();
        // The grab keeps other clients out between reading the owner and setting it, so two starts
        // cannot both see no owner.
        xcb_grab_server(c);
        const xcb_window_t owner = ownerOf(connection, atoms.selection);
        if (owner == XCB_NONE) {
            xcb_set_selection_owner(c, connection.ownWindow(), atoms.selection, time);
        }
        xcb_ungrab_server(c);
        connection.flush();
        if (owner == XCB_NONE) {
            // Reading the owner back shows whether the claim took; the server ignores a claim
            // whose timestamp is older than the selection's last change.
            if (ownerOf(connection, atoms.selection) == connection.ownWindow()) return Claim::owned;
            // Changed meanwhile with a later timestamp: look again.
            if (Clock::now() >= deadline) return Claim::unanswered;
            continue;
        }
        if (owner != asked) {
            sendMessage(connection, owner, atoms.reopen, connection.ownWindow());
            asked = owner;
        }
        // With a patience of 1000 ms, each slice lasts at most 200 ms, so the owner is looked at
        // about five times before the start gives up; the last slice ends at the deadline.
        const Clock::time_point until = std::min(deadline, Clock::now() + lookAgain);
        while (!answered && Clock::now() < until) {
            connection.waitForEvents(until);
            connection.dispatchPending();
        }
        if (answered) return Claim::handedOver;
        if (Clock::now() >= deadline || connection.hasError()) return Claim::unanswered;
    }
}

platform::X11Subscription SingleInstance::answerReopens(platform::X11Connection& connection,
                                                        std::function<void()> reopen) {
    const Atoms atoms(connection);
    return connection.subscribe(
        [&connection, atoms, reopen = std::move(reopen)](const xcb_generic_event_t& event) {
            const xcb_client_message_event_t* request = messageTo(connection, event, atoms.reopen);
            if (!request) return;
            // The answer goes to the requesting window carried in the request's first data word,
            // before reopen runs.
            sendMessage(connection, request->data.data32[0], atoms.answer,
                        connection.ownWindow());
            reopen();
        });
}

}  // namespace quillary::program
