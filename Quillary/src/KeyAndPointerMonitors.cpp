#include "Quillary/KeyAndPointerMonitors.h"

#include <algorithm>

#include "Curvatel/PointOperations.h"
#include "Quillary/Preferences.h"
#include "Quillary/SelfCodable.h"
#include "platform/shortcut/Shortcut.h"
#include "platform/tasks/Spawn.h"
#include "platform/tasks/TaskErrors.h"

namespace quillary {
namespace {

using platform::EventMasks::flagsChanged;
using platform::EventMasks::keyDown;
using platform::EventMasks::keyUp;

// The half-open test of the platform's rectangles: the maximum edges lie outside.
bool frameContains(const platform::CGRect& frame, const platform::CGPoint& point) {
    return point.x >= frame.minX() && point.x < frame.maxX() && point.y >= frame.minY() &&
           point.y < frame.maxY();
}

// Whether the typed keys lack only the stored shortcut's last key: they are modifiers alone,
// either every modifier of a shortcut with a key, or all but one of a chord of modifiers.
bool lacksLastKey(const SelfCodable& typed, const SelfCodable& stored) {
    if (typed.keyCode() != platform::KeyCodes::none) return false;
    const platform::ModifierFlags held = typed.modifierFlags();
    const platform::ModifierFlags wanted = stored.modifierFlags();
    if (stored.keyCode() != platform::KeyCodes::none) return wanted != 0 && held == wanted;
    if ((held & ~wanted) != 0) return false;
    const platform::ModifierFlags missing = wanted & ~held;
    return missing != 0 && (missing & (missing - 1)) == 0;
}

}  // namespace

KeyAndPointerMonitors::KeyAndPointerMonitors(std::shared_ptr<platform::EventMonitors> eventMonitors,
                                             std::shared_ptr<platform::Pointer> pointer,
                                             std::shared_ptr<platform::Workspace> workspace,
                                             std::shared_ptr<corvalo::DefaultsManager> defaults,
                                             platform::Executor& mainExecutor, Sleep sleep)
    : eventMonitors_(std::move(eventMonitors)),
      pointer_(std::move(pointer)),
      workspace_(std::move(workspace)),
      defaults_(std::move(defaults)),
      mainExecutor_(mainExecutor),
      sleep_(std::move(sleep)) {}

KeyAndPointerMonitors::~KeyAndPointerMonitors() {
    // The handlers and the pointer checks refer to this object.
    removeAll(keyMonitors_);
    removeAll(pointerMonitors_);
    stopFollowingPointer();
}

void KeyAndPointerMonitors::installKeyMonitors(const std::shared_ptr<Host>& host) {
    if (!keyMonitors_.empty()) return;
    std::weak_ptr<Host> weak = host;
    auto match = [this, weak](const platform::Event& event) {
        notePress(event);
        if (auto host = weak.lock()) matchActivationShortcut(event, host);
    };
    auto escape = [this, weak](const platform::Event& event) {
        if (auto host = weak.lock()) closeOnEscape(event, *host);
    };
    keyMonitors_ = {
        eventMonitors_->addGlobalMonitor(keyDown | flagsChanged, match),
        eventMonitors_->addLocalMonitor(keyDown | flagsChanged,
                                        [match](const platform::Event& event) {
                                            match(event);
                                            return std::optional<platform::Event>(event);
                                        }),
        eventMonitors_->addGlobalMonitor(keyUp, escape),
        eventMonitors_->addLocalMonitor(keyUp,
                                        [escape](const platform::Event& event) {
                                            escape(event);
                                            return std::optional<platform::Event>(event);
                                        }),
    };
    keyboardTaking_ = eventMonitors_->observeKeyboardTaken([weak] {
        if (auto host = weak.lock()) closeForTakenKeyboard(*host);
    });
    workspace_
        ->observeFrontmostApplication(
            [this, weak](const std::shared_ptr<platform::RunningApplication>& frontmost) {
                if (auto host = weak.lock()) closeUnlessFrontmost(frontmost, *host);
            })
        .store(monitorSubscriptions_);
}

void KeyAndPointerMonitors::matchActivationShortcut(const platform::Event& event,
                                                    const std::shared_ptr<Host>& host) {
    if (isShortcutMatchingPaused()) return;
    const std::optional<platform::Shortcut> shortcut = platform::Shortcut::fromEvent(event);
    if (!shortcut) return;
    const SelfCodable typed(*shortcut);
    const std::optional<SelfCodable> stored = storedShortcut();
    if (!stored) return;
    if (!(*stored == typed)) {
        // A modifier going down (a released one counts in the typed flags too) that leaves the
        // shortcut one key short: listing now spares the last key the time it takes.
        const std::shared_ptr<Window> window = host->mainWindowController()->window();
        const bool hidden = !window || !window->isVisible();
        const bool pressed = (typed.modifierFlags() & ~event.modifierFlags) == 0;
        const bool lacksLast = pressed && lacksLastKey(typed, *stored);
        if (lacksLast && hidden && !listReadAhead_) host->refreshList();
        listReadAhead_ = lacksLast && (listReadAhead_ || hidden);
        return;
    }
    showPanel(host);
}

void KeyAndPointerMonitors::showPanel(const std::shared_ptr<Host>& host) {
    // Over a locked screen, or under a prompt that took the keyboard, the panel would show
    // what the lock hides: as the desktop's own shortcuts, the chord does nothing then. Asked
    // first and answered before the panel maps, the question costs the chord no wait of its own.
    const std::function<bool()> heldElsewhere = eventMonitors_->askWhetherKeyboardHeldElsewhere();
    const std::shared_ptr<WindowController> controller = host->mainWindowController();
    const std::shared_ptr<Window> window = controller->window();
    // A panel left without an application (none ran that could be selected before) takes the
    // one the user would be given at start now, and lists it.
    const bool selected = host->selectAppIfNone();
    // In one pass before the panel maps: listed, laid out, sized, placed, shown. A panel shown
    // already follows the desktop by itself.
    if (!selected && (!window || !window->isVisible())) {
        if (listReadAhead_) {
            host->refreshListIfChanged();
        } else {
            host->refreshList();
        }
    }
    listReadAhead_ = false;
    host->positionAtMouse();
    if (heldElsewhere()) {
        // One whose hold told no one (a prompt's grab of the window that has the focus).
        closeForTakenKeyboard(*host);
        return;
    }
    if (window) window->setAlphaValue(1.0);
    controller->showWindow();
    installPointerMonitors(host);
}

std::optional<SelfCodable> KeyAndPointerMonitors::storedShortcut() {
    static const corvalo::DefaultsManager::Key<platform::Data, platform::Data> coded{
        preferences::activationShortcut().rawValue()};
    std::optional<platform::Data> bytes = defaults_->getValue(coded);
    if (!shortcutRead_ || bytes != codedShortcut_) {
        decodedShortcut_ = defaults_->getValue(preferences::activationShortcut());
        codedShortcut_ = std::move(bytes);
        shortcutRead_ = true;
    }
    return decodedShortcut_;
}

void KeyAndPointerMonitors::closeOnEscape(const platform::Event& event, Host& host) {
    constexpr platform::ModifierFlags allFive =
        platform::ModifierFlag::shift | platform::ModifierFlag::control |
        platform::ModifierFlag::option | platform::ModifierFlag::command |
        platform::ModifierFlag::function;  // 0x9E0000
    if (event.keyCode != platform::KeyCodes::escape || (~event.modifierFlags & allFive) == 0) {
        return;
    }
    // Escape in the panel's application menu closes that menu only.
    if (auto window = host.mainWindowController()->window(); window && !window->consumesEscape()) {
        window->close();
    }
}

void KeyAndPointerMonitors::closeUnlessFrontmost(
    const std::shared_ptr<platform::RunningApplication>& frontmost, Host& host) {
    if (frontmost && frontmost == workspace_->currentApplication()) {
        frontmostByPointer_ = false;
        return;
    }
    const std::shared_ptr<Window> window = host.mainWindowController()->window();
    if (!window) return;
    if (following_ && window->isVisible()) {
        // The change comes after the input that brought it about; the pointer may have left
        // without a motion event (a warp), so it is asked where it is. Only a press seen before
        // it left, not one seen since, stays counted. The focus gone to the desktop brings no
        // application forward: where it follows the pointer, the window manager may give it
        // for a crossing made before the chord only once the panel shows under the pointer.
        const bool pressed = pressedSinceLeaving_;
        updateProximityFade(host, pointer_->location());
        if (!window->isVisible()) return;
        if ((pointerOutside_ || !frontmost) && !pressed) {
            frontmostByPointer_ = frontmost != frontmostAtShow_;
            return;
        }
    }
    window->close();
}

void KeyAndPointerMonitors::closeForTakenKeyboard(Host& host) {
    const std::shared_ptr<Window> window = host.mainWindowController()->window();
    if (window && window->isVisible()) window->close();
}

void KeyAndPointerMonitors::notePress(const platform::Event& event) {
    if (event.type == platform::EventType::flagsChanged) {
        // A modifier let go of (the chord's, after the panel showed) brings nothing forward.
        const std::optional<platform::Shortcut> change = platform::Shortcut::fromEvent(event);
        if (change && (change->modifierFlags() & ~event.modifierFlags) != 0) return;
    }
    pressedSinceLeaving_ = true;
}

void KeyAndPointerMonitors::closeOnPressOutside(Host& host) {
    if (!frontmostByPointer_ || !following_) return;
    const std::shared_ptr<Window> window = host.mainWindowController()->window();
    if (!window || !window->isVisible()) return;
    // The pointer may have come back onto the panel without a motion event: a press on a row
    // is the panel's own.
    updateProximityFade(host, pointer_->location());
    if (pointerOutside_ && window->isVisible()) window->close();
}

void KeyAndPointerMonitors::installPointerMonitors(const std::shared_ptr<Host>& host) {
    // A new showing: what came before it brought nothing forward.
    pointerOutside_ = false;
    pressedSinceLeaving_ = false;
    frontmostAtShow_ = workspace_->frontmostApplication();
    frontmostByPointer_ = false;
    followPointer(host);
    if (!pointerMonitors_.empty()) return;
    std::weak_ptr<Host> weak = host;
    auto pointerEvent = [this, weak](const platform::Event& event) {
        auto host = weak.lock();
        if (event.type == platform::EventType::mouseMoved) {
            if (host) updateProximityFade(*host);
            return;
        }
        notePress(event);
        if (host) closeOnPressOutside(*host);
    };
    auto local = eventMonitors_->addLocalMonitor(pointerEvents,
                                                 [pointerEvent](const platform::Event& event) {
                                                     pointerEvent(event);
                                                     return std::optional<platform::Event>(event);
                                                 });
    auto global = eventMonitors_->addGlobalMonitor(pointerEvents, pointerEvent);
    pointerMonitors_ = {local, global};
}

void KeyAndPointerMonitors::followPointer(const std::shared_ptr<Host>& host) {
    if (following_) return;
    following_ = std::make_shared<int>(0);
    lastPointer_.reset();
    scheduleCheck(host);
}

void KeyAndPointerMonitors::scheduleCheck(const std::weak_ptr<Host>& host) {
    // One task per check, each started by the one before: a chain, not a loop, so that each
    // check is one job of the main executor.
    auto check = [this, token = std::weak_ptr<int>(following_), host,
                  sleep = sleep_]() -> platform::Task<void> {
        try {
            platform::Task<void> pause = sleep(pointerCheckInterval);
            co_await std::move(pause);
        } catch (const platform::CancellationError&) {
            co_return;
        }
        // Gone with these monitors, or ended by them.
        if (token.expired()) co_return;
        auto alive = host.lock();
        if (alive && checkPointer(*alive)) scheduleCheck(host);
    };
    nextCheck_ = platform::spawn(std::move(check), {.executor = &mainExecutor_});
}

void KeyAndPointerMonitors::stopFollowingPointer() {
    following_.reset();
    // A check waiting for its time ends now rather than outlive what it would check.
    if (nextCheck_) nextCheck_->cancel();
    nextCheck_.reset();
}

bool KeyAndPointerMonitors::checkPointer(Host& host) {
    const std::shared_ptr<Window> window = host.mainWindowController()->window();
    if (!window || !window->isVisible()) {
        following_.reset();
        return false;
    }
    const platform::CGPoint pointer = pointer_->location();
    if (lastPointer_ && lastPointer_->x == pointer.x && lastPointer_->y == pointer.y) return true;
    updateProximityFade(host, pointer);
    return following_ != nullptr;
}

void KeyAndPointerMonitors::updateProximityFade(Host& host) {
    updateProximityFade(host, pointer_->location());
}

void KeyAndPointerMonitors::updateProximityFade(Host& host, platform::CGPoint pointer) {
    const std::shared_ptr<Window> window = host.mainWindowController()->window();
    if (!window) return;
    lastPointer_ = pointer;
    const platform::CGRect frame = window->frame();
    const bool outside = !frameContains(frame, pointer);
    // Leaving the panel starts the count of presses anew.
    if (outside && !pointerOutside_) pressedSinceLeaving_ = false;
    pointerOutside_ = outside;
    if (!outside) {
        // Opaque wherever the pointer is on it, however it got there: in one quick move, by a
        // warp, or by the panel growing under it, without passing the pixels of the edge.
        if (window->alphaValue() != 1.0) window->setAlphaValue(1.0);
        return;
    }
    const platform::CGPoint nearest{std::clamp(pointer.x, frame.minX(), frame.maxX()),
                                    std::clamp(pointer.y, frame.minY(), frame.maxY())};
    const double distance = curvatel::distance(nearest, pointer);
    double alpha = (fadeDistance - distance) / fadeDistance;
    alpha = std::min(alpha, 1.0);
    alpha = alpha >= 0.0 ? alpha : 0.0;
    window->setAlphaValue(alpha);
    if (!(alpha > 0.0)) {
        window->close();
        removePointerMonitors();
    }
}

void KeyAndPointerMonitors::removePointerMonitors() {
    removeAll(pointerMonitors_);
    stopFollowingPointer();
}

void KeyAndPointerMonitors::removeKeyMonitors() { removeAll(keyMonitors_); }

platform::Cancellable KeyAndPointerMonitors::pauseShortcutMatching() {
    ++*pauses_;
    return platform::Cancellable([pauses = pauses_] { --*pauses; });
}

void KeyAndPointerMonitors::removeAll(
    std::vector<std::optional<platform::EventMonitorToken>>& tokens) {
    for (const auto& token : tokens) {
        if (token) eventMonitors_->removeMonitor(*token);
    }
    tokens.clear();
}

}  // namespace quillary
