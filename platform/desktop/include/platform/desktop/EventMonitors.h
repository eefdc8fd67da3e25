#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/values/Cancellable.h"
#include "platform/values/Geometry.h"
#include "platform/desktop/Event.h"

namespace platform {

// What names an installed monitor, for removing it.
struct EventMonitorToken {
    std::uint64_t id = 0;
    friend bool operator==(const EventMonitorToken&, const EventMonitorToken&) = default;
};

// Watches the user's input without taking it away from anyone.
//
// - A global monitor sees the events of the types in its mask that go to other
//   applications. It can only watch: the x11 implementation observes raw input and never
//   grabs, so the events always reach their target.
// - A local monitor sees the events that go to this application's own windows, before they
//   are handled. It hands back the event to pass on, or nothing to drop it; the monitors run
//   in the order installed, each given what the previous one handed back.
//
// Handlers run on the main thread. Installing or removing monitors, also from inside a
// handler, affects the next event: one being delivered still reaches the monitors installed
// when its delivery began, except those removed before their turn. No handler runs after
// removeMonitor() returns.
class EventMonitors {
public:
    using GlobalHandler = std::function<void(const Event&)>;
    using LocalHandler = std::function<std::optional<Event>(const Event&)>;

    virtual ~EventMonitors() = default;

    // A token for the new monitor, or nothing when the desktop could not install one.
    virtual std::optional<EventMonitorToken> addGlobalMonitor(EventMask mask,
                                                              GlobalHandler handler) = 0;
    virtual std::optional<EventMonitorToken> addLocalMonitor(EventMask mask,
                                                             LocalHandler handler) = 0;
    // Removing a token twice, or one never given, does nothing.
    virtual void removeMonitor(EventMonitorToken token) = 0;

    // Whether another program holds the keyboard now: a screen locker, a password prompt, a
    // virtual machine's viewer, an open menu of another application. While one does, the
    // keys go to it alone, and a shortcut of ours does nothing, as the desktop's own do not.
    // A grab that a desktop's shortcut of a bare modifier began with that key's press, the key
    // still down, is no such hold (the chord's other keys may follow it), nor is one of this
    // program's own windows (its open menu). Asks the desktop, so costs a round trip to it. A
    // desktop that cannot tell says no.
    virtual bool keyboardHeldElsewhere() { return false; }
    // The same question, asked now and answered when the function returned is called, once:
    // what is done in between overlaps the desktop's answer. Call it while these monitors
    // exist.
    virtual std::function<bool()> askWhetherKeyboardHeldElsewhere() {
        return [this] { return keyboardHeldElsewhere(); };
    }
    // Calls `taken` on the main thread whenever another program takes the keyboard, as
    // keyboardHeldElsewhere() tells it, soon after it does: a screen that locks, say. A desktop
    // that cannot tell never calls it.
    [[nodiscard]] virtual Cancellable observeKeyboardTaken(std::function<void()> taken) {
        (void)taken;
        return {};
    }
};

// Where the pointer is, and the room around it.
class Pointer {
public:
    virtual ~Pointer() = default;

    struct Place {
        CGPoint location;
        // The work area of the monitor the pointer is on: the monitor without the desktop's
        // docks and bars, where a window of ours may go. Nothing when the desktop cannot
        // tell, the toolkit's own idea of its screens standing then.
        std::optional<CGRect> workArea;
    };

    // In screen coordinates: the same system the application's own window frames use.
    virtual CGPoint location() const = 0;
    // The location and the work area around it, in the same coordinates, asked together.
    virtual Place place() const { return {location(), std::nullopt}; }
    // Calls `changed` on the main thread whenever the room place() tells of may have changed
    // without the pointer moving: a monitor added, removed or resized, the screen resized, the
    // work area changed. A desktop that cannot tell never calls it.
    [[nodiscard]] virtual Cancellable observePlaceChanges(std::function<void()> changed) {
        (void)changed;
        return {};
    }
};

}  // namespace platform
