#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/values/Geometry.h"
#include "platform/desktop/EventMonitors.h"
#include "platform/desktop/x11/X11Monitors.h"
#include "platform/x11/X11Connection.h"

namespace platform {

// Where the pointer is on an X11 desktop, asked of the server at every call (QueryPointer;
// one round trip, no polling: the monitors' pointer-moved events say when to ask).
//
// The server answers in root-window coordinates: pixels from the top-left corner of the
// whole screen, which spans every monitor. The work area is that of the monitor holding
// the pointer (X11Monitors::workAreaAt), read with the pointer in one round trip (more where
// the docks' struts are read, for what changed of them since the last reading). A toolkit
// whose window frames use another system (scaled logical coordinates) gives the conversion
// from root coordinates to its own, so that the pointer, the work area and the frames
// compare.
//
// Changes of that room are told by the server, once selected: RandR's screen changes (the
// screen resized, a monitor added or removed) and changes of CRTCs and outputs (a mode set, a
// monitor turned off or unplugged), the root's PropertyNotify of the window manager's work
// areas and of the current desktop, and the docks that come, go or change their struts (see
// X11MonitorReader::onChange). They are told to the observers as they are delivered, or
// before location() or place() answer when their round trip found them first: the server may
// move the pointer in the same change (into a smaller screen), and a pointer so moved is never
// read before the change that moved it. A change told may leave the room as it was (a window
// the window manager came to list is found to be no dock only when the room is read again).
class X11Pointer final : public Pointer {
public:
    using Conversion = std::function<CGPoint(CGPoint root)>;

    explicit X11Pointer(std::shared_ptr<X11Connection> connection, Conversion toScreen = {});

    // In the toolkit's screen coordinates; the last place known when the server does not
    // answer (the origin before any answer).
    CGPoint location() const override;
    // In the toolkit's screen coordinates, in one round trip; the last place known and no
    // work area when the server does not answer.
    Place place() const override;
    // Selects on the root window the events that tell of the changes, at the first call.
    Cancellable observePlaceChanges(std::function<void()> changed) override;
    // In root-window coordinates; nothing when the server does not answer.
    std::optional<CGPoint> rootLocation() const;

private:
    struct PlaceChanges;

    CGPoint toScreen(CGPoint root) const { return toScreen_ ? toScreen_(root) : root; }
    // Tells the observers of a change that a round trip found before its delivery.
    void tellPlaceChange() const;

    std::shared_ptr<X11Connection> connection_;
    Conversion toScreen_;
    mutable X11MonitorReader monitors_;
    mutable CGPoint last_;
    // Made at the first observation.
    std::shared_ptr<PlaceChanges> placeChanges_;
};

std::shared_ptr<X11Pointer> makeX11Pointer(std::shared_ptr<X11Connection> connection,
                                           X11Pointer::Conversion toScreen = {});

}  // namespace platform
