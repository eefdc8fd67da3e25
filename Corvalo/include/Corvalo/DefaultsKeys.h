#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Corvalo/PropertyListCodable.h"
#include "Corvalo/TypeName.h"
#include "Corvalo/Withable.h"
#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"
#include "platform/values/Data.h"

// Typed keys of the preferences store (DefaultsManager).
//
// A key names one entry of the defaults domain and carries two types: Value, the type the program
// uses, and StoredValue, the type kept in the domain (which must have a property-list form). A
// transform converts between them; without one the value itself is stored, so a key without a
// transform compiles only when Value has a property-list form. Two keys with the same raw name
// address the same entry, whatever their types.
namespace corvalo {

namespace detail {
// The shared property-list coders of the store's coded keys, made once.
const platform::PropertyListEncoder& defaultsEncoder();
const platform::PropertyListDecoder& defaultsDecoder();
}  // namespace detail

// The conversion between the used and the stored form. Either function may be absent; both may
// throw to report a failed conversion, and both may answer nothing.
template <class Value, class StoredValue = Value>
    requires PropertyListCodable<StoredValue>
struct DefaultsTransform {
    using Get = std::function<std::optional<Value>(const StoredValue&)>;
    using Set = std::function<std::optional<StoredValue>(const Value&)>;

    Get get;
    Set set;
};

// What every key offers: its raw name.
template <class K>
concept DefaultsKeyProtocol = requires(const K& key) {
    { key.rawValue() } -> std::convertible_to<const std::string&>;
};

template <class Value, class StoredValue = Value>
    requires PropertyListCodable<StoredValue>
class DefaultsKey : public Withable<DefaultsKey<Value, StoredValue>> {
public:
    using Transform = DefaultsTransform<Value, StoredValue>;

    // A key without a transform: the value itself is stored.
    explicit DefaultsKey(std::string rawValue)
        requires PropertyListCodable<Value>
        : rawValue_(std::move(rawValue)) {}

    DefaultsKey(std::string rawValue, std::optional<Transform> transform)
        : transform(std::move(transform)), rawValue_(std::move(rawValue)) {}

    // The raw-value construction; it always gives a key.
    static std::optional<DefaultsKey> fromRawValue(std::string rawValue)
        requires PropertyListCodable<Value>
    {
        return DefaultsKey(std::move(rawValue));
    }

    // A key whose stored form is the value encoded as binary property-list data by the store's
    // shared encoder, and read back by its shared decoder; a coder error is a failed transform.
    static DefaultsKey autoCodingValueWithKey(std::string rawValue)
        requires platform::Codable<Value> && std::same_as<StoredValue, platform::Data>
    {
        return DefaultsKey(std::move(rawValue), codingTransform());
    }
    // The same key under the name later code knows it by.
    static DefaultsKey propertyListCoded(std::string rawValue)
        requires platform::Codable<Value> && std::same_as<StoredValue, platform::Data>
    {
        return autoCodingValueWithKey(std::move(rawValue));
    }

    const std::string& rawValue() const { return rawValue_; }

    // A key of the same name whose transform is made of the given functions.
    DefaultsKey withTransform(typename Transform::Get get, typename Transform::Set set) const {
        return DefaultsKey(rawValue_, Transform{std::move(get), std::move(set)});
    }

    // The key as printed in messages, e.g. Key<Int, Int>(rawValue: "count", transform: none).
    std::string description() const {
        return "Key<" + typeName<Value>() + ", " + typeName<StoredValue>() + ">(rawValue: \"" +
               rawValue_ + "\", transform: " + (transform ? "present" : "none") + ")";
    }

    std::optional<Transform> transform;

private:
    static Transform codingTransform()
        requires platform::Codable<Value> && std::same_as<StoredValue, platform::Data>
    {
        return Transform{
            [](const platform::Data& data) -> std::optional<Value> {
                return detail::defaultsDecoder().template decode<Value>(data);
            },
            [](const Value& value) -> std::optional<platform::Data> {
                return detail::defaultsEncoder().encode(value);
            }};
    }

    std::string rawValue_;
};

template <class Value, class StoredValue = Value>
    requires PropertyListCodable<StoredValue>
class DefaultsKeyWithDefault : public Withable<DefaultsKeyWithDefault<Value, StoredValue>> {
public:
    using Transform = DefaultsTransform<Value, StoredValue>;

    // A key without a transform: the value itself is stored.
    DefaultsKeyWithDefault(std::string rawValue, Value defaultValue)
        requires PropertyListCodable<Value>
        : rawValue_(std::move(rawValue)), defaultValue_(std::move(defaultValue)) {}

    DefaultsKeyWithDefault(std::string rawValue, Value defaultValue,
                           std::optional<Transform> transform)
        : transform(std::move(transform)),
          rawValue_(std::move(rawValue)),
          defaultValue_(std::move(defaultValue)) {}

    // The raw-value construction never gives a key: a default cannot be made up.
    static std::optional<DefaultsKeyWithDefault> fromRawValue(const std::string&) {
        return std::nullopt;
    }

    static DefaultsKeyWithDefault autoCodingValueWithKey(std::string rawValue, Value defaultValue)
        requires platform::Codable<Value> && std::same_as<StoredValue, platform::Data>
    {
        return DefaultsKeyWithDefault(
            std::move(rawValue), std::move(defaultValue),
            DefaultsKey<Value, StoredValue>::autoCodingValueWithKey("").transform);
    }
    static DefaultsKeyWithDefault propertyListCoded(std::string rawValue, Value defaultValue)
        requires platform::Codable<Value> && std::same_as<StoredValue, platform::Data>
    {
        return autoCodingValueWithKey(std::move(rawValue), std::move(defaultValue));
    }

    const std::string& rawValue() const { return rawValue_; }
    const Value& defaultValue() const { return defaultValue_; }

    // A copy of the key (same name and default) whose transform is made of the given functions.
    DefaultsKeyWithDefault withTransform(typename Transform::Get get,
                                         typename Transform::Set set) const {
        return this->with([&](DefaultsKeyWithDefault& key) {
            key.transform = Transform{std::move(get), std::move(set)};
        });
    }

    // The key of the same name and transform, without the default, through which it is written.
    DefaultsKey<Value, StoredValue> key() const {
        return DefaultsKey<Value, StoredValue>(rawValue_, transform);
    }

    std::string description() const {
        return "KeyWithDefault<" + typeName<Value>() + ", " + typeName<StoredValue>() +
               ">(rawValue: \"" + rawValue_ + "\", transform: " +
               (transform ? "present" : "none") + ")";
    }

    std::optional<Transform> transform;

private:
    std::string rawValue_;
    Value defaultValue_;
};

// What a reset wrote: the default it stored and the key it stored it under.
template <class Value, class StoredValue = Value>
struct DefaultsReset {
    Value resetValue;
    DefaultsKeyWithDefault<Value, StoredValue> key;
};

}  // namespace corvalo
