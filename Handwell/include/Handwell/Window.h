#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Handwell/Application.h"
#include "Handwell/UIElement.h"

namespace handwell {

// One window of another application, with typed reads of what the switcher shows and acts
// on. Getters never fail: a missing, unreadable or wrongly typed attribute reads as false,
// nothing or an empty list. Readers raise failures like any other read.
class Application::Window : public UIElement {
public:
    using UIElement::UIElement;

    // A window object for the same element when its role is "AXWindow"; else nothing.
    static std::shared_ptr<Window> fromElement(const UIElement& element);

    bool isMain() const;
    bool isFocused() const;
    bool isMinimized() const;
    bool isModal() const;
    bool isFullScreen() const;
    std::shared_ptr<UIElement> closeButton() const;
    std::shared_ptr<UIElement> fullScreenButton() const;
    std::shared_ptr<UIElement> minimizeButton() const;
    std::shared_ptr<UIElement> zoomButton() const;
    std::optional<std::string> title() const;
    platform::AXObject::Array sections() const;
    std::optional<std::string> identifier() const;
    std::optional<platform::CGPoint> activationPoint() const;
    std::optional<platform::CGPoint> position() const;
    std::optional<platform::CGRect> frame() const;
    std::optional<platform::CGSize> size() const;

    // "Unknown" when the window has no title.
    std::string getTitle() const;
    // The parent element as an application, whatever its role; nothing when absent.
    std::shared_ptr<Application> getParent() const;
    // The platform's objects as they come; element references are not wrapped.
    platform::AXObject::Array getSections() const;
    platform::AXObject::Array getChildren() const;
    platform::AXObject::Array getChildrenInNavOrder() const;
    std::optional<platform::AXObject> getProxy() const;

private:
    template <class T>
    std::optional<T> getter(const Attribute& name) const;
    template <class T>
    std::optional<T> reader(const Attribute& name) const;
};

}  // namespace handwell
