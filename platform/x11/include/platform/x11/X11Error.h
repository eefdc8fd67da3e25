#pragma once

#include <cstdint>
#include <string>

#include "platform/values/Error.h"

namespace platform {

// A failure talking to the X server. Callers decide by the kind: a window that is gone is
// an ordinary event on a desktop (its owner may close it at any moment), a lost
// connection is not.
class X11Error : public Error {
public:
    enum class Kind {
        // No X server answered when connecting.
        connectionFailed,
        // The connection broke after it was made.
        connectionLost,
        // The window (or drawable) named in a request no longer exists.
        windowGone,
        // Any other protocol error.
        protocol,
    };

    X11Error(Kind kind, std::string message, std::uint8_t errorCode = 0)
        : kind_(kind), message_(std::move(message)), errorCode_(errorCode) {}

    // The error of a reply: BadWindow and BadDrawable mean the window is gone.
    static X11Error fromProtocolError(std::uint8_t errorCode);

    Kind kind() const { return kind_; }
    // The X protocol error code, 0 when the failure is not a protocol error.
    std::uint8_t errorCode() const { return errorCode_; }

    std::string description() const override { return message_; }
    std::string domain() const override { return "platform.X11Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(kind_); }

private:
    Kind kind_;
    std::string message_;
    std::uint8_t errorCode_;
};

}  // namespace platform
