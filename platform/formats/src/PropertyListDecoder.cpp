/*
 * Exposes a parsed property-list value through the generic decoding interfaces. A ValueDecoder
 * over one node hands out keyed, unkeyed or single-value containers, whose backends read the
 * dictionary, array or scalar it points to. Every child decoder carries its parent's coding path
 * extended by the key or index. All of them share ownership of one copy of the tree, so their raw
 * pointers into it stay valid while any of them lives, and each failure is a DecodingError
 * carrying the path where it occurred.
 */
#include "platform/formats/PropertyListDecoder.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {

namespace {

using Root = std::shared_ptr<const PropertyListValue>;

// Nil has no property-list form; it travels as a string equal to propertyListNullString.
bool isNull(const PropertyListValue& value) {
    const std::string* text = value.string();
    return text != nullptr && *text == propertyListNullString;
}

std::string found(const PropertyListValue& value) {
    return isNull(value) ? std::string("null") : std::string(describeKind(value.kind()));
}

// The failure for a value of the wrong kind: null is a missing value, anything else a mismatch.
[[noreturn]] void mismatch(const PropertyListValue& value, const CodingPath& path,
                           const std::string& type) {
    if (isNull(value)) {
        throw DecodingError::valueNotFound(
            type, {path, "Expected " + type + " value but found null instead."});
    }
    throw DecodingError::typeMismatch(
        type, {path, "Expected to decode " + type + " but found " + found(value) + " instead."});
}

// Every decoder, container and backend keeps the decoded tree alive through `root`; `value`
// points into it.
class ValueDecoder final : public Decoder {
public:
    ValueDecoder(Root root, const PropertyListValue* value, CodingPath path)
        : root_(std::move(root)), value_(value), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }
    KeyedDecodingContainer container() const override;
    UnkeyedDecodingContainer unkeyedContainer() const override;
    SingleValueDecodingContainer singleValueContainer() const override;

private:
    Root root_;
    const PropertyListValue* value_;
    CodingPath path_;
};

class KeyedBackend final : public KeyedDecodingBackend {
public:
    KeyedBackend(Root root, const PropertyListDictionary* dictionary, CodingPath path)
        : root_(std::move(root)), dictionary_(dictionary), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }
    std::vector<std::string> allKeys() const override { return dictionary_->keys(); }
    bool contains(std::string_view key) const override { return dictionary_->contains(key); }

    std::unique_ptr<Decoder> decoderForKey(std::string_view key) const override {
        // The path is extended before the lookup, so a missing key is reported at its own path.
        CodingPath path = appended(path_, CodingKey::named(std::string(key)));
        const PropertyListValue* value = dictionary_->find(key);
        if (value == nullptr) {
            throw DecodingError::keyNotFound(
                std::string(key),
                {std::move(path), "No value associated with key \"" + std::string(key) + "\"."});
        }
        return std::make_unique<ValueDecoder>(root_, value, std::move(path));
    }

private:
    Root root_;
    const PropertyListDictionary* dictionary_;
    CodingPath path_;
};

class UnkeyedBackend final : public UnkeyedDecodingBackend {
public:
    UnkeyedBackend(Root root, const PropertyListArray* array, CodingPath path)
        : root_(std::move(root)), array_(array), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }
    std::optional<std::int64_t> count() const override {
        return static_cast<std::int64_t>(array_->size());
    }
    std::int64_t currentIndex() const override { return index_; }

    // Does not move the index; the caller advances after decoding, and reading past the end throws
    // valueNotFound with the index in the path.
    std::unique_ptr<Decoder> decoderForCurrentElement() const override {
        CodingPath path = appended(path_, CodingKey::index(index_));
        if (static_cast<std::size_t>(index_) >= array_->size()) {
            throw DecodingError::valueNotFound(
                "Value", {std::move(path), "Unkeyed container is at end."});
        }
        return std::make_unique<ValueDecoder>(root_, &(*array_)[static_cast<std::size_t>(index_)],
                                              std::move(path));
    }
    void advance() override { ++index_; }

private:
    Root root_;
    const PropertyListArray* array_;
    CodingPath path_;
    std::int64_t index_ = 0;
};

class SingleValueBackend final : public SingleValueDecodingBackend {
public:
    SingleValueBackend(Root root, const PropertyListValue* value, CodingPath path)
        : root_(std::move(root)), value_(value), path_(std::move(path)) {}

    const CodingPath& codingPath() const override { return path_; }

    bool decodeNil() const override { return isNull(*value_); }
    bool decodeBool() const override { return cast<bool>("Bool"); }

    std::int64_t decodeInt64() const override {
        // An integer with no signed form, such as one the writer stores above INT64_MAX, is
        // corrupt data for Int64 rather than a mismatch, while the same integer decodes as UInt64.
        const PropertyListInteger& integer = requireInteger("Int64");
        if (const auto value = integer.signedValue()) {
            return *value;
        }
        doesNotFit("Int64");
    }
    std::uint64_t decodeUInt64() const override {
        const PropertyListInteger& integer = requireInteger("UInt64");
        if (const auto value = integer.unsignedValue()) {
            return *value;
        }
        doesNotFit("UInt64");
    }
    double decodeDouble() const override {
        // An integer that cannot become a Double counts as corrupt data; any other kind falls
        // through to cast and reports a mismatch.
        if (value_->integer() != nullptr && !propertyListCast<double>(*value_)) {
            doesNotFit("Double");
        }
        return cast<double>("Double");
    }
    std::string decodeString() const override {
        // The null marker is itself a string, so without this test decodeString would return the
        // marker text; it is reported as a missing value instead.
        if (isNull(*value_)) {
            mismatch(*value_, path_, "String");
        }
        return cast<std::string>("String");
    }
    Data decodeData() const override { return cast<Data>("Data"); }
    Date decodeDate() const override { return cast<Date>("Date"); }

    std::unique_ptr<Decoder> decoderForValue() const override {
        // Same node and path, so a nested type can decode this value through its own containers.
        return std::make_unique<ValueDecoder>(root_, value_, path_);
    }

private:
    template <class T>
    T cast(const std::string& type) const {
        auto value = propertyListCast<T>(*value_);
        // mismatch never returns, so the dereference below only runs with a value.
        if (!value) {
            mismatch(*value_, path_, type);
        }
        return std::move(*value);
    }

    const PropertyListInteger& requireInteger(const std::string& type) const {
        const PropertyListInteger* integer = value_->integer();
        if (integer == nullptr) {
            mismatch(*value_, path_, type);
        }
        return *integer;
    }

    [[noreturn]] void doesNotFit(const std::string& type) const {
        throw DecodingError::dataCorrupted({path_, "Parsed number does not fit in " + type + "."});
    }

    Root root_;
    const PropertyListValue* value_;
    CodingPath path_;
};

KeyedDecodingContainer ValueDecoder::container() const {
    const PropertyListDictionary* dictionary = value_->dictionary();
    // A null marker here reports valueNotFound; any other non-dictionary gives a typeMismatch
    // naming its kind.
    if (dictionary == nullptr) {
        mismatch(*value_, path_, "Dictionary");
    }
    return KeyedDecodingContainer(std::make_shared<KeyedBackend>(root_, dictionary, path_));
}

UnkeyedDecodingContainer ValueDecoder::unkeyedContainer() const {
    const PropertyListArray* array = value_->array();
    if (array == nullptr) {
        mismatch(*value_, path_, "Array");
    }
    return UnkeyedDecodingContainer(std::make_shared<UnkeyedBackend>(root_, array, path_));
}

SingleValueDecodingContainer ValueDecoder::singleValueContainer() const {
    // No kind check here; each decode call checks the kind it asks for.
    return SingleValueDecodingContainer(std::make_shared<SingleValueBackend>(root_, value_, path_));
}

}  // namespace

PropertyListValue PropertyListDecoder::parse(const Data& bytes) const {
    try {
        return parsePropertyList(bytes);
    } catch (const PropertyListError& error) {
        // Reader errors become dataCorrupted with an empty path, keeping the reader's message
        // after a fixed prefix.
        throw DecodingError::dataCorrupted(
            {{}, "The given data was not a valid property list. " + error.message()});
    }
}

std::unique_ptr<Decoder> PropertyListDecoder::makeDecoder(const PropertyListValue& value) const {
    // The value is copied into shared ownership, so decoders stay valid after the caller's value
    // goes away; every child decoder holds this same pointer.
    auto root = std::make_shared<const PropertyListValue>(value);
    const PropertyListValue* top = root.get();
    return std::make_unique<ValueDecoder>(std::move(root), top, CodingPath{});
}

}  // namespace platform
