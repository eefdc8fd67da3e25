#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/formats/CodingError.h"
#include "platform/values/Data.h"
#include "platform/values/Date.h"

// The encoding half of the coding layer; see Codable.h for how a type takes part.
//
// An Encoder stands for one value being written. The value's type asks it for exactly one kind
// of container and writes into that:
//   - a keyed container (a dictionary of named entries),
//   - an unkeyed container (an ordered list),
//   - a single-value container (one primitive: nil, bool, integer, real, string, data, date, or
//     another encodable value in the same place).
// Asking one encoder for a keyed container twice gives the same dictionary; asking it for a
// container of another kind than it already holds throws EncodingError.
//
// Concrete encoders (PropertyListEncoder) implement the three backends below; the container
// classes are thin handles over them that add the typed, templated operations.
namespace platform {

class Encoder;
class KeyedEncodingContainer;
class UnkeyedEncodingContainer;
class SingleValueEncodingContainer;

class KeyedEncodingBackend {
public:
    virtual ~KeyedEncodingBackend() = default;
    virtual const CodingPath& codingPath() const = 0;
    // An encoder whose value becomes the entry under key, replacing an earlier one.
    virtual std::unique_ptr<Encoder> encoderForKey(std::string_view key) = 0;
};

class UnkeyedEncodingBackend {
public:
    virtual ~UnkeyedEncodingBackend() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual std::int64_t count() const = 0;
    // An encoder whose value becomes the next element.
    virtual std::unique_ptr<Encoder> encoderForNextElement() = 0;
};

class SingleValueEncodingBackend {
public:
    virtual ~SingleValueEncodingBackend() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual void encodeNil() = 0;
    virtual void encodeBool(bool value) = 0;
    virtual void encodeInt64(std::int64_t value) = 0;
    virtual void encodeUInt64(std::uint64_t value) = 0;
    virtual void encodeDouble(double value) = 0;
    virtual void encodeString(std::string_view value) = 0;
    virtual void encodeData(const Data& value) = 0;
    virtual void encodeDate(const Date& value) = 0;
    // An encoder for this same value, for a type that encodes itself into it.
    virtual std::unique_ptr<Encoder> encoderForValue() = 0;
};

class Encoder {
public:
    virtual ~Encoder() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual KeyedEncodingContainer container() = 0;
    virtual UnkeyedEncodingContainer unkeyedContainer() = 0;
    virtual SingleValueEncodingContainer singleValueContainer() = 0;
};

class KeyedEncodingContainer {
public:
    explicit KeyedEncodingContainer(std::shared_ptr<KeyedEncodingBackend> backend)
        : backend_(std::move(backend)) {}

    const CodingPath& codingPath() const { return backend_->codingPath(); }

    // An explicit null under key (the entry is present and null).
    void encodeNil(std::string_view key);
    template <class T>
    void encode(const T& value, std::string_view key);
    // Writes nothing for an absent value: the key is left out.
    template <class T>
    void encodeIfPresent(const std::optional<T>& value, std::string_view key);

    KeyedEncodingContainer nestedContainer(std::string_view key);
    UnkeyedEncodingContainer nestedUnkeyedContainer(std::string_view key);
    std::unique_ptr<Encoder> superEncoder(std::string_view key) {
        return backend_->encoderForKey(key);
    }

private:
    std::shared_ptr<KeyedEncodingBackend> backend_;
};

class UnkeyedEncodingContainer {
public:
    explicit UnkeyedEncodingContainer(std::shared_ptr<UnkeyedEncodingBackend> backend)
        : backend_(std::move(backend)) {}

    const CodingPath& codingPath() const { return backend_->codingPath(); }
    std::int64_t count() const { return backend_->count(); }

    void encodeNil();
    template <class T>
    void encode(const T& value);

    KeyedEncodingContainer nestedContainer();
    UnkeyedEncodingContainer nestedUnkeyedContainer();
    std::unique_ptr<Encoder> superEncoder() { return backend_->encoderForNextElement(); }

private:
    std::shared_ptr<UnkeyedEncodingBackend> backend_;
};

class SingleValueEncodingContainer {
public:
    explicit SingleValueEncodingContainer(std::shared_ptr<SingleValueEncodingBackend> backend)
        : backend_(std::move(backend)) {}

    const CodingPath& codingPath() const { return backend_->codingPath(); }

    void encodeNil() { backend_->encodeNil(); }
    void encodeBool(bool value) { backend_->encodeBool(value); }
    void encodeInt64(std::int64_t value) { backend_->encodeInt64(value); }
    void encodeUInt64(std::uint64_t value) { backend_->encodeUInt64(value); }
    void encodeDouble(double value) { backend_->encodeDouble(value); }
    void encodeString(std::string_view value) { backend_->encodeString(value); }
    void encodeData(const Data& value) { backend_->encodeData(value); }
    void encodeDate(const Date& value) { backend_->encodeDate(value); }
    // Any encodable value, primitives included, written into this place.
    template <class T>
    void encode(const T& value);

private:
    std::shared_ptr<SingleValueEncodingBackend> backend_;
};

inline void KeyedEncodingContainer::encodeNil(std::string_view key) {
    backend_->encoderForKey(key)->singleValueContainer().encodeNil();
}

inline KeyedEncodingContainer KeyedEncodingContainer::nestedContainer(std::string_view key) {
    return backend_->encoderForKey(key)->container();
}

inline UnkeyedEncodingContainer KeyedEncodingContainer::nestedUnkeyedContainer(
    std::string_view key) {
    return backend_->encoderForKey(key)->unkeyedContainer();
}

inline void UnkeyedEncodingContainer::encodeNil() {
    backend_->encoderForNextElement()->singleValueContainer().encodeNil();
}

inline KeyedEncodingContainer UnkeyedEncodingContainer::nestedContainer() {
    return backend_->encoderForNextElement()->container();
}

inline UnkeyedEncodingContainer UnkeyedEncodingContainer::nestedUnkeyedContainer() {
    return backend_->encoderForNextElement()->unkeyedContainer();
}

}  // namespace platform

// The templated operations need the coding traits.
#include "platform/formats/Codable.h"
