#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "Corvalo/HashCombine.h"
#include "Corvalo/Withable.h"
#include "platform/formats/Codable.h"

namespace corvalo {

// A key with a text raw value: a `rawValue` member (field or function), or, for an enumeration,
// a `rawValue(key)` function found next to it.
template <class K>
concept StringRawRepresentable =
    requires(const K& key) {
        { key.rawValue } -> std::convertible_to<std::string>;
    } || requires(const K& key) {
        { key.rawValue() } -> std::convertible_to<std::string>;
    } || requires(const K& key) {
        { rawValue(key) } -> std::convertible_to<std::string>;
    };

template <StringRawRepresentable K>
std::string rawText(const K& key) {
    if constexpr (requires { key.rawValue(); }) {
        return std::string(key.rawValue());
    } else if constexpr (requires { key.rawValue; }) {
        return std::string(key.rawValue);
    } else {
        return std::string(rawValue(key));
    }
}

// A dictionary addressed by a typed key but stored, compared, hashed and coded as the plain
// dictionary from each key's raw text to its value. Entries whose text matches no key (from
// decoding, or set through rawValue) are kept and reachable through rawValue only.
template <StringRawRepresentable Key, class Value>
struct StringlyKeyedDictionary : Withable<StringlyKeyedDictionary<Key, Value>> {
    using RawValue = std::map<std::string, Value>;

    RawValue rawValue;

    StringlyKeyedDictionary() = default;
    explicit StringlyKeyedDictionary(RawValue raw) : rawValue(std::move(raw)) {}
    // Pairs are stored in order, so of two keys with the same raw text the later one wins.
    StringlyKeyedDictionary(std::initializer_list<std::pair<Key, Value>> entries) {
        for (const auto& [key, value] : entries) rawValue.insert_or_assign(rawText(key), value);
    }

    // The value under the key's raw text, or nothing.
    std::optional<Value> operator[](const Key& key) const {
        const auto found = rawValue.find(rawText(key));
        if (found == rawValue.end()) return std::nullopt;
        return found->second;
    }

    // Stores the value under the key's raw text; nothing removes the entry.
    void set(const Key& key, std::optional<Value> value) {
        if (value) {
            rawValue.insert_or_assign(rawText(key), std::move(*value));
        } else {
            rawValue.erase(rawText(key));
        }
    }

    // Reads the entry, lets the block change it (nothing when absent; leaving nothing removes
    // it) and writes it back.
    template <class Change>
    void update(const Key& key, Change&& change) {
        std::optional<Value> value = (*this)[key];
        std::forward<Change>(change)(value);
        set(key, std::move(value));
    }

    void encode(platform::Encoder& encoder) const
        requires platform::Encodable<Value>
    {
        platform::Coding<RawValue>::encode(rawValue, encoder);
    }

    static StringlyKeyedDictionary decode(const platform::Decoder& decoder)
        requires platform::Decodable<Value>
    {
        return StringlyKeyedDictionary(platform::Coding<RawValue>::decode(decoder));
    }

    friend bool operator==(const StringlyKeyedDictionary& a, const StringlyKeyedDictionary& b)
        requires std::equality_comparable<Value>
    {
        return a.rawValue == b.rawValue;
    }
};

}  // namespace corvalo

template <class Key, class Value>
    requires requires(const Value& v) { std::hash<Value>{}(v); }
struct std::hash<corvalo::StringlyKeyedDictionary<Key, Value>> {
    std::size_t operator()(const corvalo::StringlyKeyedDictionary<Key, Value>& dictionary) const {
        std::size_t seed = corvalo::hashCombine(0, dictionary.rawValue.size());
        for (const auto& [text, value] : dictionary.rawValue) {
            seed = corvalo::hashCombine(corvalo::hashCombine(seed, text), value);
        }
        return seed;
    }
};
