#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Handwell/ActionName.h"
#include "Handwell/AttributeName.h"
#include "Handwell/NotificationName.h"
#include "Handwell/Orientation.h"
#include "Handwell/RoleName.h"
#include "Handwell/Value.h"
#include "platform/accessibility/AXElementRef.h"
#include "platform/accessibility/AXError.h"
#include "platform/accessibility/AXObject.h"
#include "platform/desktop/Workspace.h"

namespace handwell {

using AXError = platform::AXError;

class Desktop;

// One element of another application's user interface: an application, a window, a
// button, the whole desktop. Every operation is one synchronous call into the desktop's
// accessibility interface. Reads treat noValue and attributeUnsupported as absent and
// answer nothing, false or an empty list; every other failure is raised as the AXError
// the desktop answered, and a value of the wrong kind as illegalArgument.
//
// Objects are shared by reference; two are equal when they stand for the same element,
// whatever their class. The workspace lets an application element name itself by its
// bundle identifier.
class UIElement {
public:
    using Attribute = AttributeName;
    using Action = ActionName;
    using Role = RoleName;
    using AXNotification = NotificationName;
    using Orientation = handwell::Orientation;

    // Makes no call: the element's messaging timeout stays as the desktop has it.
    UIElement(platform::AXElementRef element, std::shared_ptr<const platform::Workspace> workspace);
    virtual ~UIElement() = default;

    const platform::AXElementRef& element() const { return element_; }
    const std::shared_ptr<const platform::Workspace>& workspace() const { return workspace_; }

    // Whether this process may use the accessibility interface; with `prompt` the desktop
    // may ask the user for the permission. Never fails.
    static bool isProcessTrusted(const Desktop& desktop, bool prompt);
    // The messaging timeout of the desktop's shared system-wide element, which applies to
    // every element without one of its own.
    static float globalMessagingTimeout(const Desktop& desktop);
    static void setGlobalMessagingTimeout(const Desktop& desktop, float seconds);

    std::vector<Attribute> attributes() const;
    std::vector<std::string> attributesAsStrings() const;
    // True for an attribute the element has, with or without a value.
    bool attributeIsSupported(const Attribute& attribute) const;
    bool attributeIsSettable(const Attribute& attribute) const;
    std::optional<platform::AXObject> rawAttribute(const Attribute& attribute) const;
    template <class T>
    std::optional<T> attribute(const Attribute& attribute) const;
    // Elements, points, sizes, rectangles and ranges are packed for the platform.
    void setAttribute(const Attribute& attribute, const Value& value) const;

    // Every requested attribute in one call. Attributes without a value or unsupported
    // are left out; any other per-attribute failure fails the whole read.
    std::map<Attribute, Value> getMultipleAttributes(const std::vector<Attribute>& names) const;
    std::map<std::string, Value> getMultipleAttributes(const std::vector<std::string>& names) const;
    platform::AXObject::Array fetchMultiAttrValues(const std::vector<Attribute>& names) const;

    // What one element's attributes held when readAttributes asked for them. Each reads as a
    // window's getters read theirs: nothing for an attribute that was absent, failed on its
    // own or holds another kind, and nothing at all when the element's whole read failed
    // (`error`: invalidUIElement for an element that has gone).
    class AttributeValues {
    public:
        template <class T>
        std::optional<T> get(const Attribute& name) const {
            for (const auto& [attribute, value] : values_) {
                if (attribute == name) return valueAs<T>(value);
            }
            return std::nullopt;
        }
        std::optional<AXError> error;

    private:
        friend class UIElement;
        // The few attributes read, in the order asked: thousands of elements are read at once.
        std::vector<std::pair<Attribute, Value>> values_;
    };
    // The same attributes of many elements, asked of their desktop in one call (one per
    // desktop, for elements of several): for each element, in order, what they held. A
    // missing element (null) reads as one that has gone.
    static std::vector<AttributeValues> readAttributes(
        const std::vector<const UIElement*>& elements, const std::vector<Attribute>& names);
    template <class Element>
    static std::vector<AttributeValues> readAttributes(
        const std::vector<std::shared_ptr<Element>>& elements, const std::vector<Attribute>& names) {
        std::vector<const UIElement*> plain;
        plain.reserve(elements.size());
        for (const auto& element : elements) plain.push_back(element.get());
        return readAttributes(plain, names);
    }

    template <class T>
    std::optional<std::vector<T>> arrayAttribute(const Attribute& attribute) const;
    template <class T>
    std::optional<std::vector<T>> valuesForAttribute(const Attribute& attribute,
                                                     std::int64_t startIndex,
                                                     std::int64_t maxCount) const;
    // Nothing for an unsupported attribute or one that holds no array.
    std::optional<std::int64_t> valueCountForAttribute(const Attribute& attribute) const;

    std::vector<Attribute> parameterizedAttributes() const;
    std::vector<std::string> parameterizedAttributesAsStrings() const;
    template <class T>
    std::optional<T> parameterizedAttribute(const Attribute& attribute,
                                            const Value& parameter) const;

    std::vector<Action> actions() const;
    std::vector<std::string> actionsAsStrings() const;
    std::optional<std::string> actionDescription(const Action& action) const;
    void performAction(const Action& action) const;

    pid_t pid() const;

    // Stored here and applied to the platform on every assignment; a negative or
    // not-a-number value is stored and applied as 0. An element that no longer exists
    // is not an error; any other failure is raised, with the value stored all the same.
    float messagingTimeout() const { return messagingTimeout_; }
    void setMessagingTimeout(float seconds);

    std::shared_ptr<UIElement> elementAtPosition(float x, float y) const;

    std::optional<Role> role() const;
    std::optional<Role::Subrole> subrole() const;

    // `<ROLE "NAME" (pid=PID)>`; never fails.
    std::string description() const;
    // Every attribute with its value, or "InvalidUIElement"; never fails.
    std::string inspect() const;

    // A new element object for a reference this element's desktop handed out.
    Value unpackAXValue(const platform::AXObject& object) const;

    friend bool operator==(const UIElement& a, const UIElement& b) {
        return a.element_ == b.element_;
    }
    std::size_t hashValue() const { return element_.hash(); }

private:
    template <class Key>
    std::map<Key, Value> packMultiAttrValues(const std::vector<Key>& names,
                                             const platform::AXObject::Array& values) const;
    std::optional<platform::AXObject::Array> rawValuesForAttribute(const Attribute& attribute,
                                                                   std::int64_t startIndex,
                                                                   std::int64_t maxCount) const;
    std::optional<platform::AXObject> rawParameterizedAttribute(const Attribute& attribute,
                                                                const Value& parameter) const;
    template <class T>
    T convert(const Value& value) const;
    void applyMessagingTimeout();

    platform::AXElementRef element_;
    std::shared_ptr<const platform::Workspace> workspace_;
    float messagingTimeout_ = 0;
};

// The element standing for the whole desktop; the desktop's shared one carries the global
// messaging timeout.
class SystemWideElement : public UIElement {
public:
    using UIElement::UIElement;
};

// The same check as UIElement::isProcessTrusted.
bool checkIsProcessTrusted(const Desktop& desktop, bool prompt);

// --- typed reads ---------------------------------------------------------------------------

template <class T>
T UIElement::convert(const Value& value) const {
    std::optional<T> converted = valueAs<T>(value);
    if (!converted) throw AXError{AXError::illegalArgument};
    return std::move(*converted);
}

template <class T>
std::optional<T> UIElement::attribute(const Attribute& name) const {
    std::optional<platform::AXObject> raw = rawAttribute(name);
    if (!raw) return std::nullopt;
    return convert<T>(unpackAXValue(*raw));
}

template <class T>
std::optional<std::vector<T>> UIElement::arrayAttribute(const Attribute& name) const {
    std::optional<platform::AXObject> raw = rawAttribute(name);
    if (!raw) return std::nullopt;
    const auto* array = raw->getIf<platform::AXObject::Array>();
    if (!array) throw AXError{AXError::illegalArgument};
    std::vector<T> items;
    items.reserve(array->size());
    for (const platform::AXObject& item : *array) items.push_back(convert<T>(unpackAXValue(item)));
    return items;
}

template <class T>
std::optional<std::vector<T>> UIElement::valuesForAttribute(const Attribute& name,
                                                            std::int64_t startIndex,
                                                            std::int64_t maxCount) const {
    std::optional<platform::AXObject::Array> array =
        rawValuesForAttribute(name, startIndex, maxCount);
    if (!array) return std::nullopt;
    std::vector<T> items;
    items.reserve(array->size());
    for (const platform::AXObject& item : *array) items.push_back(convert<T>(unpackAXValue(item)));
    return items;
}

template <class T>
std::optional<T> UIElement::parameterizedAttribute(const Attribute& name,
                                                   const Value& parameter) const {
    std::optional<platform::AXObject> raw = rawParameterizedAttribute(name, parameter);
    if (!raw) return std::nullopt;
    return convert<T>(unpackAXValue(*raw));
}

}  // namespace handwell

template <>
struct std::hash<handwell::UIElement> {
    std::size_t operator()(const handwell::UIElement& element) const noexcept {
        return element.hashValue();
    }
};
