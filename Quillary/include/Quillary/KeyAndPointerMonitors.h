#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "Quillary/SelfCodable.h"
#include "Quillary/Sleep.h"
#include "Quillary/Window.h"
#include "platform/desktop/EventMonitors.h"
#include "platform/desktop/Workspace.h"
#include "platform/tasks/Executor.h"
#include "platform/tasks/Spawn.h"
#include "platform/values/Cancellable.h"

namespace quillary {

// Summons and dismisses the list panel. Key monitors, installed for the whole run, show the
// panel when the stored activation shortcut is typed (read anew at every event, so a changed
// shortcut needs no re-registration) and close it on Escape; a subscription to the frontmost
// application closes it when another application comes to the front. Pointer monitors, which
// exist only while the panel may be visible, fade it by the pointer's distance from its frame,
// make it opaque again whenever the pointer is on it, and close it 250 points away.
//
// Where the focus follows the pointer, the window manager makes the program under the
// pointer frontmost as the pointer leaves the panel over it: that is no application brought
// to the front by the user, and the panel goes on fading. An activation counts as following
// the pointer when the pointer is outside the panel and neither a key nor a button went down
// since the panel showed or the pointer last left it: a click or a key that brings another
// application forward is seen first (the desktop delivers input and the change of frontmost
// application in the order they happened). A click outside the panel while an application
// made frontmost that way is in front closes the panel then, as the click would have brought
// it forward. The focus gone to no application (the desktop) brings none forward either, so
// without a key or a button it leaves the panel also while the pointer is on it: where the
// focus follows the pointer onto the desktop, the window manager may give it only after the
// chord that followed the crossing has shown the panel.
//
// A pointer moved by a program (a warp) makes no pointer-moved event on X11, whose raw
// motion comes from the devices only, and no event there announces a warp; so, while the
// panel shows, the monitors also look where the pointer is every pointerCheckInterval and
// fade by what they find when it has moved. Nothing is asked while the panel is hidden.
//
// While another program holds the keyboard (a screen locker, a password prompt), the panel does
// not show, and one showing as it takes the keyboard closes: what the panel lists is not for
// whoever stands at a locked screen.
//
// No monitor ever takes an event away: local monitors hand every event back. Key events are
// never logged or kept. Main thread only. Whoever owns the monitors keeps them for the whole
// run (their lists survive between activations); destroying them removes what is installed.
class KeyAndPointerMonitors {
public:
    // What the monitors act on: the root coordinator, which owns the panel.
    class Host {
    public:
        virtual ~Host() = default;
        // The panel's window controller; it exists as long as the host does.
        virtual std::shared_ptr<WindowController> mainWindowController() const = 0;
        // Brings what the panel lists up to date with the desktop, before it is sized and
        // shown: the panel shows the windows and applications there are at each showing.
        virtual void refreshList() = 0;
        // The same, only when changes have come since the last listing that it has not
        // followed yet.
        virtual void refreshListIfChanged() = 0;
        // While the panel has no application selected, selects the one start-up would have,
        // which lists its windows. Whether it selected one.
        virtual bool selectAppIfNone() = 0;
        // Centres the panel on the pointer.
        virtual void positionAtMouse() = 0;
    };

    static constexpr double fadeDistance = 250;
    // What the pointer monitors watch: its movements, and its buttons going down.
    static constexpr platform::EventMask pointerEvents =
        platform::EventMasks::mouseMoved | platform::EventMasks::mouseDown;
    // Often enough for a warp's fade to follow within a glance, rarely enough to cost nothing
    // that shows: one question to the display server each time.
    static constexpr std::chrono::milliseconds pointerCheckInterval{100};

    // The pointer checks run as tasks on `mainExecutor`, waiting with `sleep`.
    KeyAndPointerMonitors(std::shared_ptr<platform::EventMonitors> eventMonitors,
                          std::shared_ptr<platform::Pointer> pointer,
                          std::shared_ptr<platform::Workspace> workspace,
                          std::shared_ptr<corvalo::DefaultsManager> defaults,
                          platform::Executor& mainExecutor, Sleep sleep = sleepOnBootClock);
    ~KeyAndPointerMonitors();
    KeyAndPointerMonitors(const KeyAndPointerMonitors&) = delete;
    KeyAndPointerMonitors& operator=(const KeyAndPointerMonitors&) = delete;

    // Once: global and local monitors of key-down and modifier changes (the shortcut), of
    // key-up (Escape), a subscription to the frontmost application, which delivers the
    // current one at once, and one to the keyboard's taking by another program, which closes
    // the panel. Every handler holds the host weakly and does nothing once it is
    // gone.
    void installKeyMonitors(const std::shared_ptr<Host>& host);
    // Shows the panel (showPanel) when the event makes the stored shortcut. The list is read
    // ahead as the shortcut's last key but one goes down (every modifier of a shortcut with a
    // key, all modifiers but one of a chord of modifiers): the last key then has only the
    // changes come since to take in.
    void matchActivationShortcut(const platform::Event& event, const std::shared_ptr<Host>& host);
    // Shows the panel, its list refreshed, at the pointer, opaque, and installs the pointer
    // monitors. While another program holds the keyboard it shows nothing, and closes a panel
    // still showing. A panel shown already follows the desktop by itself and is not listed anew,
    // unless it had no application selected: the host then selects one first.
    void showPanel(const std::shared_ptr<Host>& host);
    // Closes the panel on Escape, unless shift, control, option, command and function are all
    // held at once.
    void closeOnEscape(const platform::Event& event, Host& host);
    // Closes the panel unless the new frontmost application is this one, or the change
    // followed the pointer out of the panel or left no application in front (see above): the
    // pointer, asked where it is now, then fades the panel.
    void closeUnlessFrontmost(const std::shared_ptr<platform::RunningApplication>& frontmost,
                              Host& host);
    // Once: a local, then a global monitor of the pointer's movements, running
    // updateProximityFade, and of its buttons going down. And, unless they run already, the
    // pointer checks, which end once the panel is hidden.
    void installPointerMonitors(const std::shared_ptr<Host>& host);
    // Outside the panel's frame, its alpha falls from 1 at the frame to 0 at 250 points from
    // it; at 0 the panel closes and the pointer monitors go. Inside, it is opaque.
    void updateProximityFade(Host& host);
    // Removes the pointer monitors and ends the pointer checks.
    void removePointerMonitors();
    // Whether the pointer checks run.
    bool followsPointer() const { return following_ != nullptr; }
    // Removes the key monitors; the frontmost-application subscription stays.
    void removeKeyMonitors();

    // While any pause is held, no typed chord shows the panel: a shortcut recorder holds one
    // while it records, so recording the activation chord does not open the panel. Escape and
    // the pointer still act. The pause ends when the cancellable does; it may outlive these
    // monitors.
    [[nodiscard]] platform::Cancellable pauseShortcutMatching();
    bool isShortcutMatchingPaused() const { return *pauses_ > 0; }

    // A token the desktop did not give stands as an absent entry.
    const std::vector<std::optional<platform::EventMonitorToken>>& keyMonitors() const {
        return keyMonitors_;
    }
    const std::vector<std::optional<platform::EventMonitorToken>>& pointerMonitors() const {
        return pointerMonitors_;
    }
    std::size_t monitorSubscriptionCount() const { return monitorSubscriptions_.size(); }

private:
    void removeAll(std::vector<std::optional<platform::EventMonitorToken>>& tokens);
    void updateProximityFade(Host& host, platform::CGPoint pointer);
    static void closeForTakenKeyboard(Host& host);
    // Notes a key, modifier or button going down: what would bring another application
    // forward.
    void notePress(const platform::Event& event);
    // A button went down: outside the panel, while an application that only the pointer
    // made frontmost is in front, it closes the panel.
    void closeOnPressOutside(Host& host);
    // Whether the pointer checks run and the pointer, outside the panel, went there after the
    // last press: a change of frontmost application now follows the pointer.
    bool pointerLeftWithoutPress() const;
    // Starts the pointer checks unless they run.
    void followPointer(const std::shared_ptr<Host>& host);
    void scheduleCheck(const std::weak_ptr<Host>& host);
    void stopFollowingPointer();
    // One check: ends the checks when the panel is hidden, fades when the pointer moved.
    // False when the checks end.
    bool checkPointer(Host& host);
    // The stored activation shortcut. Every key event asks for it: its coded bytes are
    // decoded again only when they have changed since the last time.
    std::optional<SelfCodable> storedShortcut();

    std::shared_ptr<platform::EventMonitors> eventMonitors_;
    std::shared_ptr<platform::Pointer> pointer_;
    std::shared_ptr<platform::Workspace> workspace_;
    std::shared_ptr<corvalo::DefaultsManager> defaults_;
    platform::Executor& mainExecutor_;
    Sleep sleep_;

    std::vector<std::optional<platform::EventMonitorToken>> keyMonitors_;
    std::vector<std::optional<platform::EventMonitorToken>> pointerMonitors_;
    platform::CancellableBag monitorSubscriptions_;
    platform::Cancellable keyboardTaking_;
    std::shared_ptr<int> pauses_ = std::make_shared<int>(0);
    // Held while the pointer checks run; a check whose token is gone ends them.
    std::shared_ptr<int> following_;
    // The check that waits for its time.
    std::optional<platform::JoinHandle<void>> nextCheck_;
    // Where the last fade found the pointer.
    std::optional<platform::CGPoint> lastPointer_;
    // Whether the last fade found the pointer outside the panel.
    bool pointerOutside_ = false;
    // A key or button went down since the panel showed or the pointer last left it.
    bool pressedSinceLeaving_ = false;
    // The frontmost application as the panel showed, and whether another one is in front now
    // that only the pointer made frontmost.
    std::shared_ptr<platform::RunningApplication> frontmostAtShow_;
    bool frontmostByPointer_ = false;
    // The list was read as the shortcut's last key but one went down, and the keys held since
    // have not changed otherwise.
    bool listReadAhead_ = false;
    bool shortcutRead_ = false;
    std::optional<platform::Data> codedShortcut_;
    std::optional<SelfCodable> decodedShortcut_;
};

}  // namespace quillary
