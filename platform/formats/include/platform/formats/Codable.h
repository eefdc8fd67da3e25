#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/formats/Decoder.h"
#include "platform/formats/Encoder.h"

// The coding layer: types that write themselves to an Encoder and read themselves from a
// Decoder, whatever the format behind them (PropertyListEncoder and PropertyListDecoder here).
//
// A type takes part in one of two ways:
//   - members:   void encode(platform::Encoder& encoder) const;
//                static T decode(const platform::Decoder& decoder);
//   - or a specialisation of platform::Coding<T> with static encode(const T&, Encoder&) and
//     decode(const Decoder&), for types whose definition cannot be changed.
// Either half may be left out: Encodable<T> and Decodable<T> say which a type has.
//
// Standard codings:
//   bool, integers, double, float, std::string, Data, Date   one primitive value
//   std::optional<T>                                        T, or nil when absent
//   std::vector<T>                                          an unkeyed container
//   std::map / std::unordered_map with std::string keys     a keyed container
// An integer or float that does not fit the type being decoded is DecodingError::dataCorrupted;
// a float decodes only from a number that it holds exactly (or an infinity or NaN).
//
// A typical record:
//   struct Shortcut {
//       std::int64_t keyCode;
//       std::optional<std::string> characters;
//       void encode(platform::Encoder& encoder) const {
//           auto container = encoder.container();
//           container.encode(keyCode, "keyCode");
//           container.encodeIfPresent(characters, "characters");
//       }
//       static Shortcut decode(const platform::Decoder& decoder) {
//           auto container = decoder.container();
//           return {container.decode<std::int64_t>("keyCode"),
//                   container.decodeIfPresent<std::string>("characters")};
//       }
//   };
namespace platform {

template <class T>
struct Coding {};

template <class T>
concept MemberEncodable = requires(const T& value, Encoder& encoder) { value.encode(encoder); };

template <class T>
concept MemberDecodable = requires(const Decoder& decoder) {
    { T::decode(decoder) } -> std::same_as<T>;
};

template <class T>
    requires(MemberEncodable<T> || MemberDecodable<T>)
struct Coding<T> {
    static void encode(const T& value, Encoder& encoder)
        requires MemberEncodable<T>
    {
        value.encode(encoder);
    }
    static T decode(const Decoder& decoder)
        requires MemberDecodable<T>
    {
        return T::decode(decoder);
    }
};

template <class T>
concept Encodable = requires(const T& value, Encoder& encoder) {
    Coding<T>::encode(value, encoder);
};

template <class T>
concept Decodable = requires(const Decoder& decoder) {
    { Coding<T>::decode(decoder) } -> std::same_as<T>;
};

template <class T>
concept Codable = Encodable<T> && Decodable<T>;

// A type that decodes itself with the help of a configuration it is handed, for what the coded
// data leaves open (a default for a missing field): static T decode(const Decoder&, const C&).
template <class T, class Configuration>
concept DecodableWithConfiguration = requires(const Decoder& decoder, const Configuration& c) {
    { T::decode(decoder, c) } -> std::same_as<T>;
};

namespace detail {

template <class T>
concept CodingInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                        !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

// "Int8" ... "Int64", "UInt8" ... "UInt64": the names that messages use for integer types.
template <CodingInteger I>
std::string integerTypeName() {
    return std::string(std::is_signed_v<I> ? "Int" : "UInt") + std::to_string(sizeof(I) * 8);
}

[[noreturn]] inline void throwDoesNotFit(const SingleValueDecodingContainer& container,
                                         const std::string& type) {
    throw DecodingError::dataCorrupted(
        {container.codingPath(), "Parsed number does not fit in " + type + "."});
}

}  // namespace detail

template <>
struct Coding<bool> {
    static void encode(bool value, Encoder& encoder) {
        encoder.singleValueContainer().encodeBool(value);
    }
    static bool decode(const Decoder& decoder) {
        return decoder.singleValueContainer().decodeBool();
    }
};

template <detail::CodingInteger I>
struct Coding<I> {
    static void encode(I value, Encoder& encoder) {
        if constexpr (std::is_signed_v<I>) {
            encoder.singleValueContainer().encodeInt64(value);
        } else {
            encoder.singleValueContainer().encodeUInt64(value);
        }
    }
    static I decode(const Decoder& decoder) {
        const auto container = decoder.singleValueContainer();
        if constexpr (std::is_signed_v<I>) {
            const std::int64_t value = container.decodeInt64();
            if (value < std::numeric_limits<I>::min() || value > std::numeric_limits<I>::max()) {
                detail::throwDoesNotFit(container, detail::integerTypeName<I>());
            }
            return static_cast<I>(value);
        } else {
            const std::uint64_t value = container.decodeUInt64();
            if (value > std::numeric_limits<I>::max()) {
                detail::throwDoesNotFit(container, detail::integerTypeName<I>());
            }
            return static_cast<I>(value);
        }
    }
};

template <>
struct Coding<double> {
    static void encode(double value, Encoder& encoder) {
        encoder.singleValueContainer().encodeDouble(value);
    }
    static double decode(const Decoder& decoder) {
        return decoder.singleValueContainer().decodeDouble();
    }
};

template <>
struct Coding<float> {
    static void encode(float value, Encoder& encoder) {
        encoder.singleValueContainer().encodeDouble(value);
    }
    static float decode(const Decoder& decoder) {
        const auto container = decoder.singleValueContainer();
        const double value = container.decodeDouble();
        if (std::isfinite(value) &&
            (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()) ||
             static_cast<double>(static_cast<float>(value)) != value)) {
            detail::throwDoesNotFit(container, "Float");
        }
        return static_cast<float>(value);
    }
};

template <>
struct Coding<std::string> {
    static void encode(const std::string& value, Encoder& encoder) {
        encoder.singleValueContainer().encodeString(value);
    }
    static std::string decode(const Decoder& decoder) {
        return decoder.singleValueContainer().decodeString();
    }
};

template <>
struct Coding<Data> {
    static void encode(const Data& value, Encoder& encoder) {
        encoder.singleValueContainer().encodeData(value);
    }
    static Data decode(const Decoder& decoder) {
        return decoder.singleValueContainer().decodeData();
    }
};

template <>
struct Coding<Date> {
    static void encode(const Date& value, Encoder& encoder) {
        encoder.singleValueContainer().encodeDate(value);
    }
    static Date decode(const Decoder& decoder) {
        return decoder.singleValueContainer().decodeDate();
    }
};

template <class T>
    requires(Encodable<T> || Decodable<T>)
struct Coding<std::optional<T>> {
    static void encode(const std::optional<T>& value, Encoder& encoder)
        requires Encodable<T>
    {
        if (value) {
            Coding<T>::encode(*value, encoder);
        } else {
            encoder.singleValueContainer().encodeNil();
        }
    }
    static std::optional<T> decode(const Decoder& decoder)
        requires Decodable<T>
    {
        if (decoder.singleValueContainer().decodeNil()) {
            return std::nullopt;
        }
        return Coding<T>::decode(decoder);
    }
};

template <class T>
    requires(Encodable<T> || Decodable<T>)
struct Coding<std::vector<T>> {
    static void encode(const std::vector<T>& value, Encoder& encoder)
        requires Encodable<T>
    {
        auto container = encoder.unkeyedContainer();
        for (const auto& element : value) {
            container.encode(element);
        }
    }
    static std::vector<T> decode(const Decoder& decoder)
        requires Decodable<T>
    {
        auto container = decoder.unkeyedContainer();
        std::vector<T> result;
        while (!container.isAtEnd()) {
            result.push_back(container.template decode<T>());
        }
        return result;
    }
};

namespace detail {

template <class Map>
struct StringKeyedMapCoding {
    using Mapped = typename Map::mapped_type;
    static void encode(const Map& value, Encoder& encoder)
        requires Encodable<Mapped>
    {
        auto container = encoder.container();
        for (const auto& [key, element] : value) {
            container.encode(element, key);
        }
    }
    static Map decode(const Decoder& decoder)
        requires Decodable<Mapped>
    {
        const auto container = decoder.container();
        Map result;
        for (const std::string& key : container.allKeys()) {
            result.emplace(key, container.template decode<Mapped>(key));
        }
        return result;
    }
};

}  // namespace detail

template <class T>
    requires(Encodable<T> || Decodable<T>)
struct Coding<std::map<std::string, T>> : detail::StringKeyedMapCoding<std::map<std::string, T>> {
};

template <class T>
    requires(Encodable<T> || Decodable<T>)
struct Coding<std::unordered_map<std::string, T>>
    : detail::StringKeyedMapCoding<std::unordered_map<std::string, T>> {};

// The templated container operations.

template <class T>
void KeyedEncodingContainer::encode(const T& value, std::string_view key) {
    static_assert(Encodable<T>, "the type has no encoding: give it encode() or a Coding<T>");
    auto encoder = backend_->encoderForKey(key);
    Coding<T>::encode(value, *encoder);
}

template <class T>
void KeyedEncodingContainer::encodeIfPresent(const std::optional<T>& value, std::string_view key) {
    if (value) {
        encode(*value, key);
    }
}

template <class T>
void UnkeyedEncodingContainer::encode(const T& value) {
    static_assert(Encodable<T>, "the type has no encoding: give it encode() or a Coding<T>");
    auto encoder = backend_->encoderForNextElement();
    Coding<T>::encode(value, *encoder);
}

template <class T>
void SingleValueEncodingContainer::encode(const T& value) {
    static_assert(Encodable<T>, "the type has no encoding: give it encode() or a Coding<T>");
    auto encoder = backend_->encoderForValue();
    Coding<T>::encode(value, *encoder);
}

template <class T>
T KeyedDecodingContainer::decode(std::string_view key) const {
    static_assert(Decodable<T>, "the type has no decoding: give it decode() or a Coding<T>");
    auto decoder = backend_->decoderForKey(key);
    return Coding<T>::decode(*decoder);
}

template <class T, class Configuration>
T KeyedDecodingContainer::decode(std::string_view key, const Configuration& configuration) const {
    static_assert(DecodableWithConfiguration<T, Configuration>,
                  "the type has no decode(const Decoder&, const Configuration&)");
    auto decoder = backend_->decoderForKey(key);
    return T::decode(*decoder, configuration);
}

template <class T>
std::optional<T> KeyedDecodingContainer::decodeIfPresent(std::string_view key) const {
    if (!contains(key) || decodeNil(key)) {
        return std::nullopt;
    }
    return decode<T>(key);
}

template <class T>
T UnkeyedDecodingContainer::decode() {
    static_assert(Decodable<T>, "the type has no decoding: give it decode() or a Coding<T>");
    auto decoder = backend_->decoderForCurrentElement();
    T value = Coding<T>::decode(*decoder);
    backend_->advance();
    return value;
}

template <class T>
std::optional<T> UnkeyedDecodingContainer::decodeIfPresent() {
    if (isAtEnd() || decodeNil()) {
        return std::nullopt;
    }
    return decode<T>();
}

template <class T>
T SingleValueDecodingContainer::decode() const {
    static_assert(Decodable<T>, "the type has no decoding: give it decode() or a Coding<T>");
    auto decoder = backend_->decoderForValue();
    return Coding<T>::decode(*decoder);
}

}  // namespace platform
