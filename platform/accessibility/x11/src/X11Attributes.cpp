// Attribute reads of the X11 accessibility backend: what each kind of element answers,
// from the properties that the window manager and the window's client publish.
#include <algorithm>
#include <unordered_set>

#include "X11AccessibilityBackend.h"

namespace platform::x11ax {

namespace {

const std::vector<std::string>& windowAttributes() {
    static const std::vector<std::string> names{
        "AXRole",           "AXSubrole",    "AXTitle",           "AXParent", "AXMain",
        "AXMinimized",      "AXFullScreen", "AXPosition",        "AXSize",   "AXCloseButton",
        "AXMinimizeButton", "AXZoomButton", "AXFullScreenButton"};
    return names;
}

const char* buttonSubrole(ElementKind kind) {
    switch (kind) {
        case ElementKind::closeButton:
            return "AXCloseButton";
        case ElementKind::minimizeButton:
            return "AXMinimizeButton";
        case ElementKind::zoomButton:
            return "AXZoomButton";
        case ElementKind::fullScreenButton:
            return "AXFullScreenButton";
        default:
            return "AXUnknown";
    }
}

std::optional<ElementKind> buttonFor(const std::string& attribute) {
    if (attribute == "AXCloseButton") return ElementKind::closeButton;
    if (attribute == "AXMinimizeButton") return ElementKind::minimizeButton;
    if (attribute == "AXZoomButton") return ElementKind::zoomButton;
    if (attribute == "AXFullScreenButton") return ElementKind::fullScreenButton;
    return std::nullopt;
}

AXResult<AXObject> value(AXObject object) { return {AXError::success, std::move(object)}; }
AXResult<AXObject> absent(AXError error) { return {error, std::nullopt}; }

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

}  // namespace

std::vector<std::string> X11AccessibilityBackend::attributeNames(ElementKind kind) {
    switch (kind) {
        case ElementKind::systemWide:
            return {"AXRole"};
        case ElementKind::application:
            return {"AXRole", "AXWindows", "AXFrontmost"};
        case ElementKind::window:
            return windowAttributes();
        default:
            return {"AXRole", "AXSubrole", "AXEnabled", "AXParent"};
    }
}

std::optional<bool> X11AccessibilityBackend::settable(ElementKind kind,
                                                      const std::string& attribute) {
    std::vector<std::string> names = attributeNames(kind);
    if (std::find(names.begin(), names.end(), attribute) == names.end()) return std::nullopt;
    if (kind == ElementKind::window)
        return attribute == "AXMinimized" || attribute == "AXFullScreen";
    if (kind == ElementKind::application) return attribute == "AXFrontmost";
    return false;
}

void X11AccessibilityBackend::prefetch(const std::vector<ElementId>& ids,
                                       const std::vector<std::string>& attributes) {
    xcb_ewmh_connection_t* e = connection_->ewmh();
    // What every element's existence and the applications' lists are read from.
    std::vector<std::pair<xcb_window_t, xcb_atom_t>> wanted{
        {connection_->root(), e->_NET_CLIENT_LIST},
        {connection_->root(), e->_NET_CLIENT_LIST_STACKING},
        {connection_->root(), e->_NET_ACTIVE_WINDOW},
        {connection_->root(), e->_NET_SUPPORTING_WM_CHECK},
        {connection_->root(), e->_NET_SUPPORTED},
        {connection_->root(), e->_NET_CURRENT_DESKTOP}};
    std::vector<xcb_atom_t> atoms;
    std::vector<xcb_atom_t> buttonAtoms;
    for (const std::string& attribute : attributes) {
        if (attribute == "AXTitle") {
            atoms.insert(atoms.end(), {e->_NET_WM_NAME, XCB_ATOM_WM_NAME});
        } else if (attribute == "AXSubrole") {
            atoms.insert(atoms.end(), {e->_NET_WM_WINDOW_TYPE, XCB_ATOM_WM_TRANSIENT_FOR});
        } else if (attribute == "AXMinimized" || attribute == "AXMain") {
            atoms.insert(atoms.end(), {wmState_, e->_NET_WM_STATE, e->_NET_WM_DESKTOP});
        } else if (attribute == "AXFullScreen") {
            atoms.push_back(e->_NET_WM_STATE);
        } else if (buttonFor(attribute)) {
            atoms.push_back(e->_NET_WM_ALLOWED_ACTIONS);
        } else if (attribute == "AXEnabled") {
            buttonAtoms.push_back(e->WM_PROTOCOLS);
        }
    }
    const auto isTitle = [e](xcb_atom_t atom) {
        return atom == e->_NET_WM_NAME || atom == XCB_ATOM_WM_NAME;
    };
    for (ElementId id : ids) {
        if (id.kind == ElementKind::window) {
            // A window the window manager took since the last events were handled is tracked
            // once they are; its properties are remembered from now on. A tracked one is
            // followed already.
            auto record = tracked_.find(id.window());
            if (record == tracked_.end()) cache_->follow(id.window());
            const bool titleKnown = record != tracked_.end() && record->second.title;
            for (xcb_atom_t atom : atoms) {
                if (titleKnown && isTitle(atom)) continue;
                wanted.emplace_back(id.window(), atom);
            }
        } else if (id.isButton()) {
            for (xcb_atom_t atom : buttonAtoms) wanted.emplace_back(id.window(), atom);
        }
    }
    windows_.prefetch(wanted);
}

AXResult<AXObject> X11AccessibilityBackend::readMultiple(ElementId id,
                                                         const std::vector<std::string>& attributes) {
    AXObject::Array values;
    for (const std::string& attribute : attributes) {
        // A window that vanishes between two reads fails the whole answer (through the
        // exception), as it would have failed had it vanished before the first.
        AXResult<AXObject> answer = readAttribute(id, attribute);
        if (answer.error == AXError::invalidUIElement || answer.error == AXError::cannotComplete) {
            return {answer.error, std::nullopt};
        }
        if (answer.error.isSuccess()) {
            values.push_back(std::move(*answer.value));
        } else if (answer.error == AXError::noValue) {
            values.emplace_back(AXObject::Null{});
        } else {
            values.emplace_back(answer.error);
        }
    }
    return {AXError::success, AXObject{std::move(values)}};
}

AXResult<AXObject> X11AccessibilityBackend::readAttribute(ElementId id,
                                                          const std::string& attribute) {
    switch (id.kind) {
        case ElementKind::systemWide:
            if (attribute == "AXRole") return value("AXSystemWide");
            return absent(AXError::attributeUnsupported);
        case ElementKind::application:
            return readApplicationAttribute(id.pid(), attribute);
        case ElementKind::window:
            return readWindowAttribute(id.window(), attribute);
        default:
            return readButtonAttribute(id, attribute);
    }
}

AXResult<AXObject> X11AccessibilityBackend::readApplicationAttribute(pid_t pid,
                                                                     const std::string& attribute) {
    if (attribute == "AXRole") return value("AXApplication");
    if (attribute == "AXFrontmost") return value(isFrontmost(pid));
    if (attribute == "AXWindows") {
        AXObject::Array list;
        for (xcb_window_t window : windowsOf(pid))
            list.emplace_back(ref(ElementId::window(window)));
        return value(std::move(list));
    }
    return absent(AXError::attributeUnsupported);
}

AXResult<AXObject> X11AccessibilityBackend::readWindowAttribute(xcb_window_t window,
                                                                const std::string& attribute) {
    xcb_ewmh_connection_t* ewmh = connection_->ewmh();
    if (attribute == "AXRole") return value("AXWindow");
    if (attribute == "AXSubrole") return value(subrole(window));
    // A window without a name has an empty title, as untitled windows do elsewhere. Read, its
    // next change is announced again (see noteTitleChange).
    if (attribute == "AXTitle") {
        if (auto record = tracked_.find(window); record != tracked_.end()) {
            record->second.titleAnnounced = false;
        }
        return value(titleOf(window));
    }
    if (attribute == "AXParent") {
        auto owner = applicationOf(window);
        if (!owner) return absent(AXError::noValue);
        return value(ref(ElementId::application(*owner)));
    }
    if (attribute == "AXMain") {
        auto owner = applicationOf(window);
        return value(owner && mainWindowOf(*owner) == window);
    }
    if (attribute == "AXMinimized") return value(windows_.isMinimized(window));
    if (attribute == "AXFullScreen") return value(windows_.hasState(window, ewmh->_NET_WM_STATE_FULLSCREEN));
    if (attribute == "AXPosition" || attribute == "AXSize") {
        X11Rect frame = windows_.frame(window);
        if (attribute == "AXPosition") {
            return value(CGPoint{static_cast<double>(frame.x), static_cast<double>(frame.y)});
        }
        return value(CGSize{static_cast<double>(frame.width), static_cast<double>(frame.height)});
    }
    if (auto button = buttonFor(attribute)) {
        if (!allows(window, *button)) return absent(AXError::noValue);
        return value(ref(ElementId{*button, window}));
    }
    return absent(AXError::attributeUnsupported);
}

AXResult<AXObject> X11AccessibilityBackend::readButtonAttribute(ElementId id,
                                                                const std::string& attribute) {
    if (attribute == "AXRole") return value("AXButton");
    if (attribute == "AXSubrole") return value(buttonSubrole(id.kind));
    // A window whose client cannot be asked to close it keeps its close button, disabled.
    if (attribute == "AXEnabled") {
        return value(id.kind != ElementKind::closeButton || actions_.canClose(id.window()));
    }
    if (attribute == "AXParent") return value(ref(ElementId::window(id.window())));
    return absent(AXError::attributeUnsupported);
}

std::string X11AccessibilityBackend::subrole(xcb_window_t window) {
    xcb_ewmh_connection_t* e = connection_->ewmh();
    auto types = windows_.atoms(window, e->_NET_WM_WINDOW_TYPE);
    if (!types || types->empty()) {
        // Without a type, a window that names a window it belongs to is a dialog.
        auto transientFor =
            windows_.property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
        bool transient = transientFor && !transientFor->values32().empty() &&
                         transientFor->values32()[0] != XCB_NONE;
        return transient ? "AXDialog" : "AXStandardWindow";
    }
    const std::optional<X11WindowType> type = windowTypeIn(*types, *e);
    if (!type) return "AXUnknown";
    switch (*type) {
        case X11WindowType::normal:
            return "AXStandardWindow";
        case X11WindowType::dialog:
            return "AXDialog";
        case X11WindowType::utility:
        case X11WindowType::toolbar:
        case X11WindowType::menu:
        case X11WindowType::splash:
            return "AXFloatingWindow";
        case X11WindowType::desktop:
        case X11WindowType::dock:
        case X11WindowType::notification:
            return "AXSystemFloatingWindow";
        case X11WindowType::dropdownMenu:
        case X11WindowType::popupMenu:
        case X11WindowType::tooltip:
        case X11WindowType::combo:
        case X11WindowType::dnd:
            break;
    }
    return "AXUnknown";
}

bool X11AccessibilityBackend::allows(xcb_window_t window, ElementKind button) {
    xcb_ewmh_connection_t* e = connection_->ewmh();
    auto actions = windows_.atoms(window, e->_NET_WM_ALLOWED_ACTIONS);
    // A window manager that does not publish what it allows allows everything.
    if (!actions) return true;
    switch (button) {
        case ElementKind::closeButton:
            return contains(*actions, e->_NET_WM_ACTION_CLOSE);
        case ElementKind::minimizeButton:
            return contains(*actions, e->_NET_WM_ACTION_MINIMIZE);
        case ElementKind::zoomButton:
            return contains(*actions, e->_NET_WM_ACTION_MAXIMIZE_HORZ) ||
                   contains(*actions, e->_NET_WM_ACTION_MAXIMIZE_VERT);
        case ElementKind::fullScreenButton:
            return contains(*actions, e->_NET_WM_ACTION_FULLSCREEN);
        default:
            return false;
    }
}

std::vector<xcb_window_t> X11AccessibilityBackend::windowsOf(pid_t pid) {
    if (windowsOfMemo_) {
        auto known = windowsOfMemo_->find(pid);
        if (known != windowsOfMemo_->end()) return known->second;
    }
    // Front to back, as applications list their windows.
    const std::vector<xcb_window_t> clients = clientsFrontToBack();
    // A busy desktop has hundreds of windows, and this is asked for every row of a list: the
    // process of a window already tracked is known (a change of its _NET_WM_PID updates it),
    // so only the windows not tracked yet are asked of the server.
    std::vector<xcb_window_t> untracked;
    for (xcb_window_t window : clients) {
        if (!tracked_.count(window)) untracked.push_back(window);
    }
    const std::vector<std::optional<pid_t>> read = windows_.pids(untracked);
    std::vector<xcb_window_t> own;
    // The few processes of many windows are looked up once each.
    std::unordered_map<pid_t, pid_t> applications;
    for (std::size_t i = 0, next = 0; i < clients.size(); ++i) {
        auto record = tracked_.find(clients[i]);
        std::optional<pid_t> owner = record != tracked_.end() ? record->second.pid : read[next++];
        if (owner) {
            auto [known, added] = applications.try_emplace(*owner);
            if (added) known->second = connection_->applicationProcesses().applicationOf(*owner);
            owner = known->second;
        }
        if (owner == pid) own.push_back(clients[i]);
    }
    // The session's own surfaces that the application shows (the desktop a file manager
    // draws, a panel) are no windows of its to switch to.
    const std::vector<std::optional<X11WindowType>> types = typesOf(own);
    std::vector<xcb_window_t> result;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (!types[i] || !isSessionSurface(*types[i])) result.push_back(own[i]);
    }
    if (windowsOfMemo_) windowsOfMemo_->emplace(pid, result);
    return result;
}

bool X11AccessibilityBackend::isWindowOf(xcb_window_t window, pid_t pid) {
    // What windowsOf lists, for one window: a managed window of the application's processes
    // that is none of the session's own surfaces.
    if (window == XCB_NONE || !isManaged(window)) return false;
    try {
        if (applicationOf(window) != pid) return false;
        const std::optional<X11WindowType> type = typesOf({window}).front();
        return !type || !isSessionSurface(*type);
    } catch (const X11Error& error) {
        if (error.kind() != X11Error::Kind::windowGone) throw;
        return false;
    }
}

std::optional<xcb_window_t> X11AccessibilityBackend::mainWindowOf(pid_t pid) {
    if (mainWindowMemo_) {
        if (auto known = mainWindowMemo_->find(pid); known != mainWindowMemo_->end()) {
            return known->second;
        }
    }
    const std::optional<xcb_window_t> main = findMainWindowOf(pid);
    if (mainWindowMemo_) mainWindowMemo_->emplace(pid, main);
    return main;
}

std::optional<xcb_window_t> X11AccessibilityBackend::findMainWindowOf(pid_t pid) {
    // The active window and the last one are looked at alone: the application's windows in
    // their order on the screen are needed only when neither is its own.
    const xcb_window_t active = windows_.activeWindow();
    if (isWindowOf(active, pid)) return active;
    if (auto last = lastActive_.find(pid); last != lastActive_.end() && isWindowOf(last->second, pid)) {
        return last->second;
    }
    for (xcb_window_t window : windowsOf(pid)) {
        try {
            if (!windows_.isMinimized(window)) return window;
        } catch (const X11Error& error) {
            if (error.kind() != X11Error::Kind::windowGone) throw;
        }
    }
    return std::nullopt;
}

bool X11AccessibilityBackend::isFrontmost(pid_t pid) {
    xcb_window_t active = windows_.activeWindow();
    if (active == XCB_NONE) return false;
    try {
        return applicationOf(active) == pid;
    } catch (const X11Error& error) {
        // The active window closing right now makes no application frontmost.
        if (error.kind() != X11Error::Kind::windowGone) throw;
        return false;
    }
}

}  // namespace platform::x11ax
