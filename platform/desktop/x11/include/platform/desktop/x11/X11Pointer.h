#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/base/Geometry.h"
#include "platform/desktop/EventMonitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {

// Where the pointer is on an X11 desktop, asked of the server at every call (QueryPointer;
// one round trip, no polling: the monitors' pointer-moved events say when to ask).
//
// The server answers in root-window coordinates: pixels from the top-left corner of the
// whole screen, which spans every monitor. Centring a window on that point puts it on the
// monitor the pointer is on. A toolkit whose window frames use another system (scaled
// logical coordinates) gives the conversion from root coordinates to its own, so that the
// pointer and the frames compare.
class X11Pointer final : public Pointer {
public:
    using Conversion = std::function<CGPoint(CGPoint root)>;

    explicit X11Pointer(std::shared_ptr<X11Connection> connection, Conversion toScreen = {});

    // In the toolkit's screen coordinates; the last place known when the server does not
    // answer (the origin before any answer).
    CGPoint location() const override;
    // In root-window coordinates; nothing when the server does not answer.
    std::optional<CGPoint> rootLocation() const;

private:
    std::shared_ptr<X11Connection> connection_;
    Conversion toScreen_;
    mutable CGPoint last_;
};

std::shared_ptr<X11Pointer> makeX11Pointer(std::shared_ptr<X11Connection> connection,
                                           X11Pointer::Conversion toScreen = {});

}  // namespace platform
