#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/values/Data.h"
#include "platform/values/Date.h"

namespace platform {

class PropertyListValue;

// The kinds of value a property list holds.
enum class PropertyListKind { boolean, integer, real, string, data, date, array, dictionary };

// The name of a kind for messages: "a boolean", "an integer", "data", ...
std::string_view describeKind(PropertyListKind kind);

// An integer of a property list: 64 bits wide, signed unless it was made from an unsigned type.
// The flag lets values above INT64_MAX exist; the number itself is what compares.
class PropertyListInteger {
public:
    constexpr PropertyListInteger() = default;
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    constexpr PropertyListInteger(I value)  // NOLINT(google-explicit-constructor)
        : bits_(static_cast<std::uint64_t>(value)), isUnsigned_(std::is_unsigned_v<I>) {}

    constexpr bool isUnsigned() const { return isUnsigned_; }
    constexpr bool isNegative() const {
        return !isUnsigned_ && static_cast<std::int64_t>(bits_) < 0;
    }
    // The value as a signed or unsigned 64-bit number, when it fits.
    constexpr std::optional<std::int64_t> signedValue() const {
        if (isUnsigned_ && bits_ > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(bits_);
    }
    constexpr std::optional<std::uint64_t> unsignedValue() const {
        if (isNegative()) {
            return std::nullopt;
        }
        return bits_;
    }

    friend constexpr bool operator==(const PropertyListInteger& a, const PropertyListInteger& b) {
        return a.bits_ == b.bits_ && a.isNegative() == b.isNegative();
    }

private:
    std::uint64_t bits_ = 0;
    bool isUnsigned_ = false;
};

// A dictionary of a property list: string keys in insertion order, each key once. Setting an
// existing key replaces its value in place. Two dictionaries are equal when they hold the same
// keys with equal values, whatever their order.
class PropertyListDictionary {
public:
    PropertyListDictionary() = default;
    PropertyListDictionary(std::initializer_list<std::pair<std::string, PropertyListValue>> entries);

    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    const std::vector<std::string>& keys() const { return keys_; }
    // The values, in the order of keys().
    const std::vector<PropertyListValue>& values() const { return values_; }

    bool contains(std::string_view key) const { return indexOf(key).has_value(); }
    const PropertyListValue* find(std::string_view key) const;
    PropertyListValue* find(std::string_view key);

    void set(std::string key, PropertyListValue value);
    // Whether the key was there.
    bool remove(std::string_view key);

    friend bool operator==(const PropertyListDictionary& a, const PropertyListDictionary& b);

private:
    std::optional<std::size_t> indexOf(std::string_view key) const;

    std::vector<std::string> keys_;
    std::vector<PropertyListValue> values_;
};

using PropertyListArray = std::vector<PropertyListValue>;

// One value of a property list: a boolean, an integer, a real, a UTF-8 string, data, a date, an
// array or a dictionary. There is no null: absence is the absence of a value.
class PropertyListValue {
public:
    PropertyListValue() : storage_(false) {}
    template <class B>
        requires std::same_as<B, bool>
    PropertyListValue(B value) : storage_(value) {}  // NOLINT(google-explicit-constructor)
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, char8_t> &&
                 !std::same_as<I, char16_t> && !std::same_as<I, char32_t> &&
                 !std::same_as<I, wchar_t>)
    PropertyListValue(I value)  // NOLINT(google-explicit-constructor)
        : storage_(PropertyListInteger(value)) {}
    PropertyListValue(PropertyListInteger value) : storage_(value) {}  // NOLINT
    PropertyListValue(double value) : storage_(value) {}               // NOLINT
    PropertyListValue(float value) : storage_(static_cast<double>(value)) {}  // NOLINT
    PropertyListValue(std::string value) : storage_(std::move(value)) {}      // NOLINT
    PropertyListValue(std::string_view value) : storage_(std::string(value)) {}  // NOLINT
    PropertyListValue(const char* value) : storage_(std::string(value)) {}      // NOLINT
    PropertyListValue(Data value) : storage_(std::move(value)) {}               // NOLINT
    PropertyListValue(Date value) : storage_(value) {}                          // NOLINT
    PropertyListValue(PropertyListArray value) : storage_(std::move(value)) {}  // NOLINT
    PropertyListValue(PropertyListDictionary value) : storage_(std::move(value)) {}  // NOLINT

    PropertyListKind kind() const { return static_cast<PropertyListKind>(storage_.index()); }

    // The value of one kind, or null when the value is of another kind.
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const PropertyListInteger* integer() const { return std::get_if<PropertyListInteger>(&storage_); }
    const double* real() const { return std::get_if<double>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const Data* data() const { return std::get_if<Data>(&storage_); }
    const Date* date() const { return std::get_if<Date>(&storage_); }
    const PropertyListArray* array() const { return std::get_if<PropertyListArray>(&storage_); }
    const PropertyListDictionary* dictionary() const {
        return std::get_if<PropertyListDictionary>(&storage_);
    }
    PropertyListArray* array() { return std::get_if<PropertyListArray>(&storage_); }
    PropertyListDictionary* dictionary() { return std::get_if<PropertyListDictionary>(&storage_); }

    // Values are equal when they are of the same kind and hold equal contents; integers compare
    // by number, reals by ==, so a NaN equals nothing.
    friend bool operator==(const PropertyListValue&, const PropertyListValue&) = default;

private:
    // The order follows PropertyListKind.
    std::variant<bool, PropertyListInteger, double, std::string, Data, Date, PropertyListArray,
                 PropertyListDictionary>
        storage_;
};

}  // namespace platform
