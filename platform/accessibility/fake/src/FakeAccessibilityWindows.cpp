// The rules by which the fake's windows behave as a window manager makes real ones behave.
#include <algorithm>
#include <string_view>

#include "platform/accessibility/fake/FakeAccessibility.h"

namespace platform {

FakeAccessibility::Attribute* FakeAccessibility::windowList(pid_t pid) {
    auto app = applications_.find(pid);
    if (app == applications_.end()) return nullptr;
    Attribute* windows = findAttribute(elements_[app->second], "AXWindows");
    if (!windows || !windows->value || !windows->value->is<AXObject::Array>()) return nullptr;
    return windows;
}

void FakeAccessibility::addWindowButtons(const AXElementRef& window, bool closable) {
    std::lock_guard lock{mutex_};
    const pid_t pid = element(window).pid;
    // The handlers belong to the fake, so they may hold on to it.
    const std::pair<const char*, ActionHandler> buttons[] = {
        {"AXCloseButton",
         [this, window, closable] {
             if (!closable) return AXError{AXError::cannotComplete};
             destroyElement(window);
             post(window, "AXUIElementDestroyed");
             return AXError{AXError::success};
         }},
        {"AXMinimizeButton", [this, window] { return setMinimized(window, true); }},
        {"AXZoomButton", {}},
        {"AXFullScreenButton",
         [this, window] {
             std::lock_guard lock{mutex_};
             Attribute* fullScreen = findAttribute(element(window), "AXFullScreen");
             if (!fullScreen) return AXError{AXError::actionUnsupported};
             fullScreen->value = AXObject{!(fullScreen->value == AXObject{true})};
             return AXError{AXError::success};
         }},
    };
    for (const auto& [name, press] : buttons) {
        AXElementRef button = makeElementRef(newElement(pid));
        setAttribute(button, "AXRole", AXObject{"AXButton"});
        setAttribute(button, "AXSubrole", AXObject{name});
        setAttribute(button, "AXEnabled",
                     AXObject{closable || std::string_view{name} != "AXCloseButton"});
        setAttribute(button, "AXParent", AXObject{window});
        addAction(button, "AXPress", "press", press);
        setAttribute(window, name, AXObject{button});
    }
}

AXError FakeAccessibility::setMinimized(const AXElementRef& window, bool minimized) {
    bool miniaturized = false;
    {
        std::lock_guard lock{mutex_};
        Attribute* attribute = findAttribute(element(window), "AXMinimized");
        if (!attribute) return AXError::attributeUnsupported;
        miniaturized = minimized && !(attribute->value == AXObject{true});
        attribute->value = AXObject{minimized};
    }
    if (miniaturized) post(window, "AXWindowMiniaturized");
    return AXError::success;
}

AXError FakeAccessibility::raise(const AXElementRef& window) {
    bool becameMain = false;
    {
        std::lock_guard lock{mutex_};
        Element& raised = element(window);
        if (Attribute* minimized = findAttribute(raised, "AXMinimized")) {
            minimized->value = AXObject{false};
        }
        if (Attribute* windows = windowList(raised.pid)) {
            AXObject::Array list = *windows->value->getIf<AXObject::Array>();
            std::erase(list, AXObject{window});
            list.insert(list.begin(), AXObject{window});
            for (const AXObject& item : list) {
                const AXElementRef* other = item.getIf<AXElementRef>();
                auto found = other ? elements_.find(other->id()) : elements_.end();
                if (found == elements_.end()) continue;
                Attribute* main = findAttribute(found->second, "AXMain");
                if (!main) continue;
                bool isRaised = other->id() == window.id();
                if (isRaised) becameMain = !(main->value == AXObject{true});
                main->value = AXObject{isRaised};
            }
            windows->value = AXObject{std::move(list)};
        }
        makeFrontmost(raised.pid);
        activations_.push_back(window.id());
    }
    if (becameMain) post(window, "AXMainWindowChanged");
    return AXError::success;
}

AXError FakeAccessibility::bringForward(const AXElementRef& application) {
    std::lock_guard lock{mutex_};
    const pid_t pid = element(application).pid;
    Attribute* own = findAttribute(element(application), "AXFrontmost");
    if (own && own->value == AXObject{true}) return AXError::success;
    // A desktop raises one of the application's windows; without one there is nothing to
    // bring forward.
    Attribute* windows = windowList(pid);
    if (!windows || windows->value->getIf<AXObject::Array>()->empty()) {
        return AXError::cannotComplete;
    }
    makeFrontmost(pid);
    frontmost_->defer(pid);
    return AXError::success;
}

void FakeAccessibility::settleFrontmost() {
    const std::optional<pid_t> waiting = frontmost_->take();
    Attribute* windows = waiting ? windowList(*waiting) : nullptr;
    if (!windows) return;
    // Its main window, else its first.
    std::optional<std::uint64_t> chosen;
    for (const AXObject& item : *windows->value->getIf<AXObject::Array>()) {
        const AXElementRef* window = item.getIf<AXElementRef>();
        auto found = window ? elements_.find(window->id()) : elements_.end();
        if (found == elements_.end() || !isAlive(found->second)) continue;
        if (!chosen) chosen = window->id();
        if (Attribute* main = findAttribute(found->second, "AXMain");
            main && main->value == AXObject{true}) {
            chosen = window->id();
            break;
        }
    }
    if (chosen) activations_.push_back(*chosen);
}

std::vector<AXElementRef> FakeAccessibility::activations() {
    std::lock_guard lock{mutex_};
    settleFrontmost();
    std::vector<AXElementRef> windows;
    for (std::uint64_t id : activations_) windows.push_back(makeElementRef(id));
    return windows;
}

void FakeAccessibility::clearActivations() {
    std::lock_guard lock{mutex_};
    settleFrontmost();
    activations_.clear();
}

void FakeAccessibility::makeFrontmost(pid_t pid) {
    for (auto& [other, id] : applications_) {
        if (Attribute* frontmost = findAttribute(elements_[id], "AXFrontmost")) {
            frontmost->value = AXObject{other == pid};
        }
    }
}

}  // namespace platform
