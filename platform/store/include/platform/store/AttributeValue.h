#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/values/Data.h"
#include "platform/values/Date.h"
#include "platform/values/UUID.h"

namespace platform {

// One stored attribute value; std::monostate is the empty (nil) value. Integers of every width
// are held as 64 bits; the attribute's type says which range is allowed.
using AttributeValue =
    std::variant<std::monostate, std::int64_t, double, bool, std::string, Date, Data, UUID>;

inline bool isNil(const AttributeValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

// The order of sort descriptors: nil first, then values of one kind by their natural order
// (strings by their bytes, data lexicographically, NaN after every other number). Values of
// different kinds order by kind. A total order: sorts and binary searches may rely on it.
std::weak_ordering compareAttributeValues(const AttributeValue& a, const AttributeValue& b);

// The value as a section name: text as it is, numbers in decimal, booleans as "0"/"1", dates as
// seconds since the reference date, UUIDs in their string form, nil as "".
std::string sectionText(const AttributeValue& value);

// Typed reading: the value when it holds T (any integer width for integral T), else nullopt.
template <class T>
std::optional<T> attributeValueAs(const AttributeValue& value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            return static_cast<T>(*number);
        }
        return std::nullopt;
    } else {
        if (const auto* held = std::get_if<T>(&value)) {
            return *held;
        }
        return std::nullopt;
    }
}

}  // namespace platform
