#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "Corvalo/HashCombine.h"
#include "platform/formats/Codable.h"

namespace corvalo {

// What a type wrapped by Sortifier supplies: whether this value goes before another among
// values with equal sorting numbers.
template <class T>
concept SortifierTiebreaker = std::equality_comparable<T> && requires(const T& a, const T& b) {
    { a.tiebreakPrecedes(b) } -> std::convertible_to<bool>;
};

// A value with a freely chosen position number: smaller numbers come first, and the wrapped
// type's tie-breaker orders values with equal numbers. The wrapped value's members are reached
// through the wrapper (wrapper->member), which never touches the number.
//
// Coded, the number sits under "sortingValue" beside the wrapped value's own keys in one flat
// object; a DecodingConfiguration derives a number for stored records that lack one.
template <SortifierTiebreaker Wrapped>
struct Sortifier {
    double sortingValue = 0;
    Wrapped wrapped;

    struct DecodingConfiguration {
        std::function<double(const Wrapped&)> deriveDefaultSortingValueFrom;

        // A configuration that gives every record without a number this one.
        static DecodingConfiguration defaultSortingValue(double value) {
            return {[value](const Wrapped&) { return value; }};
        }
    };

    Sortifier(Wrapped wrapped, double sortingValue)
        : sortingValue(sortingValue), wrapped(std::move(wrapped)) {}

    Wrapped* operator->() { return &wrapped; }
    const Wrapped* operator->() const { return &wrapped; }
    Wrapped& operator*() { return wrapped; }
    const Wrapped& operator*() const { return wrapped; }

    // Numbers decide when they differ; a NaN differs from every number, itself included, so a
    // wrapper holding NaN is neither before nor after any other and never reaches the
    // tie-breaker. Equal numbers (0.0 and -0.0 among them) leave it to the tie-breaker.
    friend bool operator<(const Sortifier& a, const Sortifier& b) {
        if (a.sortingValue != b.sortingValue) return a.sortingValue < b.sortingValue;
        return static_cast<bool>(a.wrapped.tiebreakPrecedes(b.wrapped));
    }

    friend bool operator==(const Sortifier& a, const Sortifier& b) {
        return a.sortingValue == b.sortingValue && a.wrapped == b.wrapped;
    }

    // A wrapper equals a plain value when it wraps an equal one, whatever its number.
    friend bool operator==(const Sortifier& a, const Wrapped& b) { return a.wrapped == b; }

    void encode(platform::Encoder& encoder) const
        requires platform::Encodable<Wrapped>
    {
        auto container = encoder.container();
        container.encode(sortingValue, sortingValueKey);
        platform::Coding<Wrapped>::encode(wrapped, encoder);
    }

    // Fails with the decoder's own error when "sortingValue" is missing or no number.
    static Sortifier decode(const platform::Decoder& decoder)
        requires platform::Decodable<Wrapped>
    {
        const double value = decoder.container().template decode<double>(sortingValueKey);
        return Sortifier(platform::Coding<Wrapped>::decode(decoder), value);
    }

    // A missing or null "sortingValue" is derived from the decoded wrapped value; one that is
    // present but no number still fails.
    static Sortifier decode(const platform::Decoder& decoder,
                            const DecodingConfiguration& configuration)
        requires platform::Decodable<Wrapped>
    {
        const std::optional<double> value =
            decoder.container().template decodeIfPresent<double>(sortingValueKey);
        Wrapped decoded = platform::Coding<Wrapped>::decode(decoder);
        const double resolved =
            value ? *value : configuration.deriveDefaultSortingValueFrom(decoded);
        return Sortifier(std::move(decoded), resolved);
    }

private:
    static constexpr const char* sortingValueKey = "sortingValue";
};

}  // namespace corvalo

// The number is hashed by its bit pattern, with -0.0 fed as 0.0 so the two equal zeros hash
// alike, then the wrapped value.
template <class Wrapped>
    requires requires(const Wrapped& w) { std::hash<Wrapped>{}(w); }
struct std::hash<corvalo::Sortifier<Wrapped>> {
    std::size_t operator()(const corvalo::Sortifier<Wrapped>& value) const {
        const double number = value.sortingValue == 0.0 ? 0.0 : value.sortingValue;
        const auto bits = std::bit_cast<std::uint64_t>(number);
        return corvalo::hashCombine(corvalo::hashCombine(0, bits), value.wrapped);
    }
};
