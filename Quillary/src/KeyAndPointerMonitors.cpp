#include "Quillary/KeyAndPointerMonitors.h"

#include <algorithm>

#include "Curvatel/PointOperations.h"
#include "Quillary/Preferences.h"
#include "Quillary/SelfCodable.h"
#include "platform/shortcut/Shortcut.h"

namespace quillary {
namespace {

using platform::EventMasks::flagsChanged;
using platform::EventMasks::keyDown;
using platform::EventMasks::keyUp;
using platform::EventMasks::mouseMoved;

// The half-open test of the platform's rectangles: the maximum edges lie outside.
bool frameContains(const platform::CGRect& frame, const platform::CGPoint& point) {
    return point.x >= frame.minX() && point.x < frame.maxX() && point.y >= frame.minY() &&
           point.y < frame.maxY();
}

}  // namespace

KeyAndPointerMonitors::KeyAndPointerMonitors(std::shared_ptr<platform::EventMonitors> eventMonitors,
                                             std::shared_ptr<platform::Pointer> pointer,
                                             std::shared_ptr<platform::Workspace> workspace,
                                             std::shared_ptr<corvalo::DefaultsManager> defaults)
    : eventMonitors_(std::move(eventMonitors)),
      pointer_(std::move(pointer)),
      workspace_(std::move(workspace)),
      defaults_(std::move(defaults)) {}

KeyAndPointerMonitors::~KeyAndPointerMonitors() {
    // The handlers refer to this object.
    removeAll(keyMonitors_);
    removeAll(pointerMonitors_);
}

void KeyAndPointerMonitors::installKeyMonitors(const std::shared_ptr<Host>& host) {
    if (!keyMonitors_.empty()) return;
    std::weak_ptr<Host> weak = host;
    auto match = [this, weak](const platform::Event& event) {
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
    if (!stored || !(*stored == typed)) return;
    showPanel(host);
}

void KeyAndPointerMonitors::showPanel(const std::shared_ptr<Host>& host) {
    host->positionAtMouse();
    const std::shared_ptr<WindowController> controller = host->mainWindowController();
    if (auto window = controller->window()) window->setAlphaValue(1.0);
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
    if (frontmost && frontmost == workspace_->currentApplication()) return;
    if (auto window = host.mainWindowController()->window()) window->close();
}

void KeyAndPointerMonitors::installPointerMonitors(const std::shared_ptr<Host>& host) {
    if (!pointerMonitors_.empty()) return;
    std::weak_ptr<Host> weak = host;
    auto fade = [this, weak] {
        if (auto host = weak.lock()) updateProximityFade(*host);
    };
    auto local = eventMonitors_->addLocalMonitor(mouseMoved, [fade](const platform::Event& event) {
        fade();
        return std::optional<platform::Event>(event);
    });
    auto global =
        eventMonitors_->addGlobalMonitor(mouseMoved, [fade](const platform::Event&) { fade(); });
    pointerMonitors_ = {local, global};
}

void KeyAndPointerMonitors::updateProximityFade(Host& host) {
    const std::shared_ptr<Window> window = host.mainWindowController()->window();
    if (!window) return;
    const platform::CGPoint pointer = pointer_->location();
    const platform::CGRect frame = window->frame();
    if (frameContains(frame, pointer)) return;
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

void KeyAndPointerMonitors::removePointerMonitors() { removeAll(pointerMonitors_); }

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
