#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <variant>
#include <vector>

#include "platform/desktop/EventMonitors.h"
#include "platform/desktop/KeyboardLayout.h"
#include "platform/values/Signal.h"

namespace platform {

// Input a test injects, the pointer it moves and the key labels of its keyboard layout. Events
// for this application go through the local monitors, events for other applications through
// the global ones, as on a real desktop. Main thread only.
class FakeEventMonitors final : public EventMonitors, public Pointer, public KeyboardLayout {
public:
    enum class Target { otherApplication, thisApplication };

    // Delivers the event to the monitors whose mask holds its type. For this application the
    // result is what the local monitors hand on to the window (nothing when one dropped it);
    // for another application it is the event, which always reaches its target.
    std::optional<Event> post(const Event& event, Target target);
    // Sets the pointer's location, then posts a pointer-moved event.
    void movePointer(CGPoint location, Target target = Target::otherApplication);
    void setLocation(CGPoint location) { location_ = location; }
    // The monitors' work areas; the pointer's is the first that holds it. None by default:
    // the desktop then tells no work area. Each call is told to the place's observers, also
    // one that changes nothing, as a desktop tells of what may have changed the room.
    void setWorkAreas(std::vector<CGRect> areas) {
        workAreas_ = std::move(areas);
        placeChanged_.emit();
    }
    // The work areas change as the next place() reads: it answers with the ones before, and
    // tells the change before it returns, as a desktop tells a change its reading came upon
    // after it read.
    void setWorkAreasDuringNextPlace(std::vector<CGRect> areas) {
        nextWorkAreas_ = std::move(areas);
    }

    // Another program takes the keyboard, as a screen locker does: keyboardHeldElsewhere() says
    // so and the observers of its taking hear of it, until it lets go.
    void takeKeyboard() {
        keyboardTaken_ = true;
        takings_.emit();
    }
    void releaseKeyboard() { keyboardTaken_ = false; }
    bool keyboardHeldElsewhere() override { return keyboardTaken_; }
    Cancellable observeKeyboardTaken(std::function<void()> taken) override {
        return takings_.connect(std::move(taken));
    }

    // The next `count` installations fail (give no token).
    void failInstallations(int count) { failures_ = count; }
    std::size_t installedCount() const { return monitors_.size(); }
    std::size_t installedCount(EventMask mask, bool global) const;
    std::size_t installationCount() const { return installations_; }

    std::optional<EventMonitorToken> addGlobalMonitor(EventMask mask,
                                                      GlobalHandler handler) override;
    std::optional<EventMonitorToken> addLocalMonitor(EventMask mask, LocalHandler handler) override;
    void removeMonitor(EventMonitorToken token) override;
    CGPoint location() const override { return location_; }
    Place place() const override;
    Cancellable observePlaceChanges(std::function<void()> changed) override {
        return placeChanged_.connect(std::move(changed));
    }

    // The keys' labels: none until set, as for a keyboard that names none of its keys.
    void setKeyLabel(KeyCode keyCode, std::string label) { labels_[keyCode] = std::move(label); }
    std::optional<std::string> keyLabel(KeyCode keyCode) const override {
        auto it = labels_.find(keyCode);
        if (it == labels_.end()) return std::nullopt;
        return it->second;
    }

private:
    struct Monitor {
        EventMonitorToken token;
        EventMask mask;
        std::variant<GlobalHandler, LocalHandler> handler;
    };

    std::optional<EventMonitorToken> add(EventMask mask,
                                         std::variant<GlobalHandler, LocalHandler> handler);
    bool isInstalled(EventMonitorToken token) const;

    std::vector<std::shared_ptr<Monitor>> monitors_;
    std::uint64_t nextId_ = 1;
    std::size_t installations_ = 0;
    int failures_ = 0;
    CGPoint location_;
    // Changed by place() where a change comes as it reads.
    mutable std::vector<CGRect> workAreas_;
    mutable std::optional<std::vector<CGRect>> nextWorkAreas_;
    mutable Signal<> placeChanged_;
    bool keyboardTaken_ = false;
    Signal<> takings_;
    std::map<KeyCode, std::string> labels_;
};

}  // namespace platform
