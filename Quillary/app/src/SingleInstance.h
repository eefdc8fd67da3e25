#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/x11/X11Connection.h"

namespace quillary::program {

// One Quillary per user and display. The running one owns an X selection named for the user
// (_QUILLARY_INSTANCE_ and the user id) on its display, as a manager selection is owned: the
// server drops it with the owner's connection, so an instance that crashed leaves nothing
// that stops the next start. A later start finds the owner and asks it to reopen (a client
// message to the owner's window); the owner answers, shows its panel, and the later start
// ends. The check and the claim happen under a server grab, so that of two starts at once
// exactly one becomes the instance.
class SingleInstance {
public:
    enum class Claim {
        // This process is the instance now.
        owned,
        // The instance there was has been asked to reopen and has answered.
        handedOver,
        // An instance holds the display but did not answer in time.
        unanswered,
    };

    // Makes this process the display's instance, or asks the instance there is to reopen and
    // waits at most `patience` for its answer. An owner that ends meanwhile (a program that is
    // quitting, or relaunching itself) gives the display to this process. Call it on the
    // connection's thread before anything else subscribes to the connection's events: it
    // delivers the events that come while it waits. Throws platform::X11Error when the
    // connection breaks.
    static Claim claim(platform::X11Connection& connection, std::chrono::milliseconds patience);

    // Answers every later start's request, then calls `reopen`, on the connection's thread
    // as its events are dispatched, for as long as the subscription lasts.
    static platform::X11Subscription answerReopens(platform::X11Connection& connection,
                                                   std::function<void()> reopen);
};

}  // namespace quillary::program
