#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "Corvalo/HashCombine.h"
#include "Corvalo/PersistentHasher.h"
#include "Corvalo/Withable.h"
#include "platform/formats/Codable.h"

namespace corvalo {

// One optional field of a coded record that never fails the record: a null or malformed value
// decodes as absent, and an absent value encodes as an explicit null (the field is present).
//
// Made from anything W can be made from, the value is present: NullCodable<int> n = 3. That
// includes nil for a W that itself accepts it: NullCodable<std::optional<int>> n = std::nullopt
// holds a present W that is empty. The default is absent.
template <class W>
struct NullCodable : Withable<NullCodable<W>> {
    std::optional<W> wrappedValue;

    NullCodable() = default;
    template <class U>
        requires std::constructible_from<W, U&&> &&
                 (!std::same_as<std::remove_cvref_t<U>, NullCodable>)
    NullCodable(U&& value)  // NOLINT(google-explicit-constructor)
        : wrappedValue(std::in_place, std::forward<U>(value)) {}
    explicit NullCodable(std::optional<W> value) : wrappedValue(std::move(value)) {}

    // Fails only when the decoder has no single-value container; any failure to read the value
    // itself leaves it absent.
    static NullCodable decode(const platform::Decoder& decoder)
        requires platform::Decodable<W>
    {
        const auto container = decoder.singleValueContainer();
        NullCodable result;
        try {
            result.wrappedValue.emplace(container.template decode<W>());
        } catch (...) {
            result.wrappedValue.reset();
        }
        return result;
    }

    void encode(platform::Encoder& encoder) const
        requires platform::Encodable<W>
    {
        auto container = encoder.singleValueContainer();
        if (wrappedValue) {
            container.encode(*wrappedValue);
        } else {
            container.encodeNil();
        }
    }

    // Absent feeds nothing at all (an optional's absence feeds a 00 byte); present feeds the
    // wrapped value's own form.
    void persistentHash(PersistentHasher& hasher) const
        requires PersistentHashable<W>
    {
        hasher.combineIfPresent(wrappedValue);
    }

    friend bool operator==(const NullCodable& a, const NullCodable& b)
        requires std::equality_comparable<W>
    {
        return a.wrappedValue == b.wrappedValue;
    }
};

}  // namespace corvalo

template <class W>
    requires requires(const W& w) { std::hash<W>{}(w); }
struct std::hash<corvalo::NullCodable<W>> {
    std::size_t operator()(const corvalo::NullCodable<W>& value) const {
        if (!value.wrappedValue) {
            return corvalo::hashCombine(0, false);
        }
        return corvalo::hashCombine(corvalo::hashCombine(0, true), *value.wrappedValue);
    }
};
