#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/formats/CodingError.h"
#include "platform/values/Data.h"
#include "platform/values/Date.h"

// The decoding half of the coding layer; see Codable.h for how a type takes part.
//
// A Decoder stands for one value being read. The value's type asks it for the kind of container
// it was written with:
//   - container(): a keyed container; DecodingError::typeMismatch when the value is no
//     dictionary, valueNotFound when it is null;
//   - unkeyedContainer(): the same for a list;
//   - singleValueContainer(): always available; its reads fail with typeMismatch (another kind
//     of value), valueNotFound (null) or dataCorrupted (a number out of the type's range).
// Every error carries the coding path from the top-level value down to the failing one.
// An unkeyed container moves to the next element only when a read succeeds.
namespace platform {

class Decoder;
class KeyedDecodingContainer;
class UnkeyedDecodingContainer;
class SingleValueDecodingContainer;

class KeyedDecodingBackend {
public:
    virtual ~KeyedDecodingBackend() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual std::vector<std::string> allKeys() const = 0;
    virtual bool contains(std::string_view key) const = 0;
    // A decoder for the entry under key; DecodingError::keyNotFound when there is none.
    virtual std::unique_ptr<Decoder> decoderForKey(std::string_view key) const = 0;
};

class UnkeyedDecodingBackend {
public:
    virtual ~UnkeyedDecodingBackend() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual std::optional<std::int64_t> count() const = 0;
    virtual std::int64_t currentIndex() const = 0;
    // A decoder for the current element; DecodingError::valueNotFound at the end.
    virtual std::unique_ptr<Decoder> decoderForCurrentElement() const = 0;
    virtual void advance() = 0;
};

class SingleValueDecodingBackend {
public:
    virtual ~SingleValueDecodingBackend() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual bool decodeNil() const = 0;
    virtual bool decodeBool() const = 0;
    virtual std::int64_t decodeInt64() const = 0;
    virtual std::uint64_t decodeUInt64() const = 0;
    virtual double decodeDouble() const = 0;
    virtual std::string decodeString() const = 0;
    virtual Data decodeData() const = 0;
    virtual Date decodeDate() const = 0;
    // A decoder for this same value, for a type that decodes itself from it.
    virtual std::unique_ptr<Decoder> decoderForValue() const = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual const CodingPath& codingPath() const = 0;
    virtual KeyedDecodingContainer container() const = 0;
    virtual UnkeyedDecodingContainer unkeyedContainer() const = 0;
    virtual SingleValueDecodingContainer singleValueContainer() const = 0;
};

class KeyedDecodingContainer {
public:
    explicit KeyedDecodingContainer(std::shared_ptr<const KeyedDecodingBackend> backend)
        : backend_(std::move(backend)) {}

    const CodingPath& codingPath() const { return backend_->codingPath(); }
    std::vector<std::string> allKeys() const { return backend_->allKeys(); }
    bool contains(std::string_view key) const { return backend_->contains(key); }

    // Whether the entry under key is null; keyNotFound when there is no entry.
    bool decodeNil(std::string_view key) const;
    template <class T>
    T decode(std::string_view key) const;
    // A type that takes a configuration for its decoding (DecodableWithConfiguration).
    template <class T, class Configuration>
    T decode(std::string_view key, const Configuration& configuration) const;
    // Absent for a missing or null entry; any other failure is thrown.
    template <class T>
    std::optional<T> decodeIfPresent(std::string_view key) const;

    KeyedDecodingContainer nestedContainer(std::string_view key) const;
    UnkeyedDecodingContainer nestedUnkeyedContainer(std::string_view key) const;
    std::unique_ptr<Decoder> superDecoder(std::string_view key) const {
        return backend_->decoderForKey(key);
    }

private:
    std::shared_ptr<const KeyedDecodingBackend> backend_;
};

class UnkeyedDecodingContainer {
public:
    explicit UnkeyedDecodingContainer(std::shared_ptr<UnkeyedDecodingBackend> backend)
        : backend_(std::move(backend)) {}

    const CodingPath& codingPath() const { return backend_->codingPath(); }
    std::optional<std::int64_t> count() const { return backend_->count(); }
    std::int64_t currentIndex() const { return backend_->currentIndex(); }
    bool isAtEnd() const {
        const auto total = count();
        return total && currentIndex() >= *total;
    }

    // Whether the current element is null; moves past it when it is.
    bool decodeNil();
    template <class T>
    T decode();
    // Absent at the end or for a null element (which is passed over).
    template <class T>
    std::optional<T> decodeIfPresent();

    KeyedDecodingContainer nestedContainer();
    UnkeyedDecodingContainer nestedUnkeyedContainer();
    std::unique_ptr<Decoder> superDecoder();

private:
    std::shared_ptr<UnkeyedDecodingBackend> backend_;
};

class SingleValueDecodingContainer {
public:
    explicit SingleValueDecodingContainer(std::shared_ptr<const SingleValueDecodingBackend> backend)
        : backend_(std::move(backend)) {}

    const CodingPath& codingPath() const { return backend_->codingPath(); }

    bool decodeNil() const { return backend_->decodeNil(); }
    bool decodeBool() const { return backend_->decodeBool(); }
    std::int64_t decodeInt64() const { return backend_->decodeInt64(); }
    std::uint64_t decodeUInt64() const { return backend_->decodeUInt64(); }
    double decodeDouble() const { return backend_->decodeDouble(); }
    std::string decodeString() const { return backend_->decodeString(); }
    Data decodeData() const { return backend_->decodeData(); }
    Date decodeDate() const { return backend_->decodeDate(); }
    // Any decodable value, primitives included, read from this place.
    template <class T>
    T decode() const;

private:
    std::shared_ptr<const SingleValueDecodingBackend> backend_;
};

inline bool KeyedDecodingContainer::decodeNil(std::string_view key) const {
    return backend_->decoderForKey(key)->singleValueContainer().decodeNil();
}

inline KeyedDecodingContainer KeyedDecodingContainer::nestedContainer(std::string_view key) const {
    return backend_->decoderForKey(key)->container();
}

inline UnkeyedDecodingContainer KeyedDecodingContainer::nestedUnkeyedContainer(
    std::string_view key) const {
    return backend_->decoderForKey(key)->unkeyedContainer();
}

inline bool UnkeyedDecodingContainer::decodeNil() {
    const bool isNil = backend_->decoderForCurrentElement()->singleValueContainer().decodeNil();
    if (isNil) {
        backend_->advance();
    }
    return isNil;
}

inline KeyedDecodingContainer UnkeyedDecodingContainer::nestedContainer() {
    auto container = backend_->decoderForCurrentElement()->container();
    backend_->advance();
    return container;
}

inline UnkeyedDecodingContainer UnkeyedDecodingContainer::nestedUnkeyedContainer() {
    auto container = backend_->decoderForCurrentElement()->unkeyedContainer();
    backend_->advance();
    return container;
}

inline std::unique_ptr<Decoder> UnkeyedDecodingContainer::superDecoder() {
    auto decoder = backend_->decoderForCurrentElement();
    backend_->advance();
    return decoder;
}

}  // namespace platform

// The templated operations need the coding traits.
#include "platform/formats/Codable.h"
