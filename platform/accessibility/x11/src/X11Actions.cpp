// Actions and settable attributes of the X11 accessibility backend: the accessibility names
// of what a user asks for, mapped onto the window actions of platform/x11, which send the
// window manager its messages and return. None waits for the change: the window manager, or
// the window's client, may answer late or never (one that is busy or stopped, a client that
// hangs, a window that takes no focus), and the caller is the user interface's thread. The
// change is announced when it comes (a window minimised, closed, moved, the main window
// changed), and what reads the state right after an action reads it as it is then.
#include "X11AccessibilityBackend.h"

namespace platform::x11ax {

namespace {

// One action an element offers: its name and description, and what it does to the window
// the element belongs to; false when it could not be asked for.
struct ActionEntry {
    ElementKind kind;
    const char* name;
    const char* description;
    bool (*perform)(X11WindowActions& actions, xcb_window_t window);
};

constexpr ActionEntry actionTable[] = {
    {ElementKind::window, "AXRaise", "raise",
     [](X11WindowActions& a, xcb_window_t w) {
         a.activate(w);
         return true;
     }},
    // A close button that is not enabled still answers a press, with nothing closed.
    {ElementKind::closeButton, "AXPress", "press",
     [](X11WindowActions& a, xcb_window_t w) { return a.close(w); }},
    {ElementKind::minimizeButton, "AXPress", "press",
     [](X11WindowActions& a, xcb_window_t w) {
         a.setMinimized(w, true);
         return true;
     }},
    {ElementKind::zoomButton, "AXPress", "press",
     [](X11WindowActions& a, xcb_window_t w) {
         a.toggleMaximized(w);
         return true;
     }},
    {ElementKind::fullScreenButton, "AXPress", "press",
     [](X11WindowActions& a, xcb_window_t w) {
         a.toggleFullScreen(w);
         return true;
     }},
};

const ActionEntry* findAction(ElementKind kind, const std::string& name) {
    for (const ActionEntry& entry : actionTable) {
        if (entry.kind == kind && name == entry.name) return &entry;
    }
    return nullptr;
}

std::optional<bool> flag(const AXObject& value) {
    if (const bool* b = value.getIf<bool>()) return *b;
    return std::nullopt;
}

}  // namespace

std::vector<std::string> X11AccessibilityBackend::actionNames(ElementKind kind) {
    std::vector<std::string> names;
    for (const ActionEntry& entry : actionTable) {
        if (entry.kind == kind) names.emplace_back(entry.name);
    }
    return names;
}

std::optional<std::string> X11AccessibilityBackend::actionDescription(ElementKind kind,
                                                                      const std::string& action) {
    const ActionEntry* entry = findAction(kind, action);
    if (!entry) return std::nullopt;
    return entry->description;
}

AXError X11AccessibilityBackend::writeAttribute(ElementId id, const std::string& attribute,
                                                const AXObject& value) {
    auto writable = settable(id.kind, attribute);
    if (!writable || !*writable) return AXError::attributeUnsupported;
    auto wanted = flag(value);
    if (!wanted) return AXError::illegalArgument;
    // The window manager may still list a window its client has just destroyed; asking it
    // to act on that window would be answered by nothing.
    if (id.kind != ElementKind::application) windows_.ensureExists(id.window());
    if (attribute == "AXMinimized") {
        actions_.setMinimized(id.window(), *wanted);
        return AXError::success;
    }
    if (attribute == "AXFullScreen") {
        actions_.setFullScreen(id.window(), *wanted);
        return AXError::success;
    }
    if (attribute == "AXFrontmost") {
        // Nothing sends an application to the back; asking for it changes nothing.
        if (!*wanted || isFrontmost(id.pid())) return AXError::success;
        // An application without a window has nothing the window manager could raise.
        if (!activationTarget(id.pid())) return AXError::cannotComplete;
        if (!frontmost_) {
            bringForward(id.pid());
            return AXError::success;
        }
        // It waits for what comes next: a raise of one of its windows does both.
        frontmost_->defer(id.pid());
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

AXError X11AccessibilityBackend::act(ElementId id, const std::string& action) {
    if (id.kind != ElementKind::window && !id.isButton()) return AXError::actionUnsupported;
    windows_.ensureExists(id.window());
    const ActionEntry* entry = findAction(id.kind, action);
    if (!entry) return AXError::actionUnsupported;
    if (!entry->perform(actions_, id.window())) return AXError::cannotComplete;
    return AXError::success;
}

std::optional<xcb_window_t> X11AccessibilityBackend::activationTarget(pid_t pid) {
    if (std::optional<xcb_window_t> main = mainWindowOf(pid)) return main;
    // Only minimised windows: bringing one back brings the application forward.
    std::vector<xcb_window_t> own = windowsOf(pid);
    if (own.empty()) return std::nullopt;
    return own.back();
}

void X11AccessibilityBackend::bringForward(pid_t pid) {
    if (isFrontmost(pid)) return;
    const std::optional<xcb_window_t> window = activationTarget(pid);
    if (!window) return;
    actions_.activate(*window);
}

void X11AccessibilityBackend::settleFrontmost() {
    const std::optional<pid_t> waiting = frontmost_ ? frontmost_->take() : std::nullopt;
    if (!waiting) return;
    try {
        bringForward(*waiting);
    } catch (const X11Error& error) {
        // Its windows went meanwhile; a broken connection fails the operation too.
        if (error.kind() == X11Error::Kind::connectionLost) throw;
    }
}

bool X11AccessibilityBackend::takesOverFrontmost(xcb_window_t window) {
    const std::optional<pid_t> owner = applicationOf(window);
    return owner && frontmost_->takeOver(*owner);
}

}  // namespace platform::x11ax
