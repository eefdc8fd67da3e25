#include "Handwell/Window.h"

namespace handwell {

namespace {

const UIElement::Attribute kSections{"AXSections"};

}  // namespace

std::shared_ptr<Application::Window> Application::Window::fromElement(const UIElement& element) {
    try {
        if (element.attribute<std::string>(Attribute::role) != Role::window.rawValue)
            return nullptr;
    } catch (const AXError&) {
        return nullptr;
    }
    return std::make_shared<Window>(element.element(), element.workspace());
}

template <class T>
std::optional<T> Application::Window::getter(const Attribute& name) const {
    try {
        std::optional<platform::AXObject> raw = rawAttribute(name);
        if (!raw) return std::nullopt;
        return valueAs<T>(unpackAXValue(*raw));
    } catch (const AXError&) {
        return std::nullopt;
    }
}

template <class T>
std::optional<T> Application::Window::reader(const Attribute& name) const {
    std::optional<platform::AXObject> raw = rawAttribute(name);
    if (!raw) return std::nullopt;
    std::optional<T> value = valueAs<T>(unpackAXValue(*raw));
    if (!value) throw AXError{AXError::illegalArgument};
    return value;
}

bool Application::Window::isMain() const { return getter<bool>(Attribute::main).value_or(false); }
bool Application::Window::isFocused() const {
    return getter<bool>(Attribute::focused).value_or(false);
}
bool Application::Window::isMinimized() const {
    return getter<bool>(Attribute::minimized).value_or(false);
}
bool Application::Window::isModal() const { return getter<bool>(Attribute::modal).value_or(false); }
bool Application::Window::isFullScreen() const {
    return getter<bool>(Attribute::fullScreen).value_or(false);
}

std::shared_ptr<UIElement> Application::Window::closeButton() const {
    return getter<std::shared_ptr<UIElement>>(Attribute::closeButton).value_or(nullptr);
}
std::shared_ptr<UIElement> Application::Window::fullScreenButton() const {
    return getter<std::shared_ptr<UIElement>>(Attribute::fullScreenButton).value_or(nullptr);
}
std::shared_ptr<UIElement> Application::Window::minimizeButton() const {
    return getter<std::shared_ptr<UIElement>>(Attribute::minimizeButton).value_or(nullptr);
}
std::shared_ptr<UIElement> Application::Window::zoomButton() const {
    return getter<std::shared_ptr<UIElement>>(Attribute::zoomButton).value_or(nullptr);
}

std::optional<std::string> Application::Window::title() const {
    return getter<std::string>(Attribute::title);
}
platform::AXObject::Array Application::Window::sections() const {
    return getter<platform::AXObject::Array>(kSections).value_or(platform::AXObject::Array{});
}
std::optional<std::string> Application::Window::identifier() const {
    return getter<std::string>(Attribute::identifier);
}
std::optional<platform::CGPoint> Application::Window::activationPoint() const {
    return getter<platform::CGPoint>(Attribute::activationPoint);
}
std::optional<platform::CGPoint> Application::Window::position() const {
    return getter<platform::CGPoint>(Attribute::position);
}
std::optional<platform::CGRect> Application::Window::frame() const {
    return getter<platform::CGRect>(Attribute::frame);
}
std::optional<platform::CGSize> Application::Window::size() const {
    return getter<platform::CGSize>(Attribute::size);
}

std::string Application::Window::getTitle() const {
    return reader<std::string>(Attribute::title).value_or("Unknown");
}

std::shared_ptr<Application> Application::Window::getParent() const {
    std::optional<std::shared_ptr<UIElement>> parent =
        reader<std::shared_ptr<UIElement>>(Attribute::parent);
    if (!parent) return nullptr;
    return std::make_shared<Application>((*parent)->element(), workspace());
}

platform::AXObject::Array Application::Window::getSections() const {
    return reader<platform::AXObject::Array>(kSections).value_or(platform::AXObject::Array{});
}
platform::AXObject::Array Application::Window::getChildren() const {
    return reader<platform::AXObject::Array>(Attribute::children)
        .value_or(platform::AXObject::Array{});
}
platform::AXObject::Array Application::Window::getChildrenInNavOrder() const {
    return reader<platform::AXObject::Array>(Attribute::childrenInNavigationOrder)
        .value_or(platform::AXObject::Array{});
}
std::optional<platform::AXObject> Application::Window::getProxy() const {
    return rawAttribute(Attribute::proxy);
}

}  // namespace handwell
