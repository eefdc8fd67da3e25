#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/accessibility/AXError.h"
#include "platform/accessibility/AXObject.h"
#include "platform/values/Geometry.h"

namespace handwell {

class UIElement;

// A value as the accessibility layer hands it over: an element, one of the boxed geometry
// values or a result code taken out of its box, or any other platform object as the
// platform returned it. Arrays stay platform arrays; typed readers unpack their items.
using Value =
    std::variant<std::shared_ptr<UIElement>, platform::CGPoint, platform::CGSize, platform::CGRect,
                 platform::CFRange, platform::AXError, platform::AXObject>;

// The platform object a value stands for: an element's reference, a boxed geometry value
// or code, or the object itself.
platform::AXObject packAXValue(const Value& value);

// A readable text of a value, for diagnostics.
std::string describeValue(const Value& value);

// The value as the kind T, or nothing when it is of another kind. T is Value (anything),
// platform::AXObject (anything, packed back), one of Value's alternatives, or one of the
// kinds a platform object holds (bool, std::int64_t, double, std::string, URL, Date,
// Array, Dictionary, ...). Kinds are matched exactly: an integer is no real number.
template <class T>
std::optional<T> valueAs(const Value& value) {
    if constexpr (std::is_same_v<T, Value>) {
        return value;
    } else if constexpr (std::is_same_v<T, platform::AXObject>) {
        return packAXValue(value);
    } else if constexpr (std::is_same_v<T, std::shared_ptr<UIElement>> ||
                         std::is_same_v<T, platform::CGPoint> ||
                         std::is_same_v<T, platform::CGSize> ||
                         std::is_same_v<T, platform::CGRect> ||
                         std::is_same_v<T, platform::CFRange> ||
                         std::is_same_v<T, platform::AXError>) {
        if (const T* held = std::get_if<T>(&value)) return *held;
        return std::nullopt;
    } else {
        const auto* object = std::get_if<platform::AXObject>(&value);
        if (!object) return std::nullopt;
        if (const T* held = object->getIf<T>()) return *held;
        return std::nullopt;
    }
}

}  // namespace handwell
