#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "Corvalo/HashCombine.h"
#include "Corvalo/Withable.h"
#include "platform/formats/Codable.h"

namespace corvalo {

// An optional value paired with a fallback: projectedValue() is the value when it is set and the
// default otherwise. It encodes only the value (nil when unset) and has no decoding.
template <class Value>
struct DefaultValueWrapper : Withable<DefaultValueWrapper<Value>> {
    std::optional<Value> wrappedValue;
    Value defaultValue;

    DefaultValueWrapper(std::optional<Value> wrapped, Value fallback)
        : wrappedValue(std::move(wrapped)), defaultValue(std::move(fallback)) {}

    Value projectedValue() const { return wrappedValue ? *wrappedValue : defaultValue; }

    void encode(platform::Encoder& encoder) const
        requires platform::Encodable<Value>
    {
        auto container = encoder.singleValueContainer();
        if (wrappedValue) {
            container.encode(*wrappedValue);
        } else {
            container.encodeNil();
        }
    }

    // A set value never equals an unset one, whatever the defaults.
    friend bool operator==(const DefaultValueWrapper& a, const DefaultValueWrapper& b)
        requires std::equality_comparable<Value>
    {
        return a.wrappedValue == b.wrappedValue && a.defaultValue == b.defaultValue;
    }
};

}  // namespace corvalo

template <class Value>
    requires requires(const Value& v) { std::hash<Value>{}(v); }
struct std::hash<corvalo::DefaultValueWrapper<Value>> {
    std::size_t operator()(const corvalo::DefaultValueWrapper<Value>& wrapper) const {
        std::size_t seed = corvalo::hashCombine(0, wrapper.wrappedValue.has_value());
        if (wrapper.wrappedValue) {
            seed = corvalo::hashCombine(seed, *wrapper.wrappedValue);
        }
        return corvalo::hashCombine(seed, wrapper.defaultValue);
    }
};
