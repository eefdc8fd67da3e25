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

#include "platform/values/Error.h"
#include "platform/formats/PropertyList.h"

// Conversions between C++ values and property-list values.
//
// A type has a property-list form when PropertyListConversion<T> is defined for it; the concept
// PropertyListConvertible says so at compile time. The standard forms:
//
//   bool                          <-> boolean
//   integer types (not char)      <-> integer
//   double, float                 <-> real
//   std::string                   <-> string
//   Data, Date                    <-> data, date
//   std::vector<T>                <-> array, when T has a form
//   std::map / std::unordered_map
//     with std::string keys       <-> dictionary, when the mapped type has a form
//   std::optional<T>              <-> T's form; an absent optional has no value at all
//   PropertyListValue             <-> itself
//
// Reading (propertyListCast) is checked and never guesses:
//   - bool reads only a boolean; a number is not a flag.
//   - an integer type reads only an integer whose number fits the type; a real, even 2.0, is
//     not read as an integer.
//   - double reads a real, or an integer that converts to double exactly; float reads the same
//     when the value converts to float and back unchanged (infinities and NaN included).
//   - std::string reads only a string; no number becomes text and no text becomes a number.
//   - Data, Date, arrays and dictionaries read only their own kind; an array or dictionary reads
//     only when every element reads.
// A failed read answers nothing.
//
// Writing (toPropertyList) answers the form, or nothing for an absent optional. An absent
// optional inside an array or dictionary has no form: writing it throws PropertyListError.
namespace platform {

// A value that a property list cannot hold, or bytes that are no property list.
class PropertyListError : public Error {
public:
    explicit PropertyListError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    std::string description() const override { return "PropertyListError: " + message_; }

private:
    std::string message_;
};

template <class T>
struct PropertyListConversion;

template <class T>
concept PropertyListConvertible = requires(const T& value, const PropertyListValue& plist) {
    { PropertyListConversion<T>::fromPropertyList(plist) } -> std::same_as<std::optional<T>>;
    {
        PropertyListConversion<T>::toPropertyList(value)
    } -> std::same_as<std::optional<PropertyListValue>>;
};

template <PropertyListConvertible T>
std::optional<T> propertyListCast(const PropertyListValue& value) {
    return PropertyListConversion<T>::fromPropertyList(value);
}

template <PropertyListConvertible T>
std::optional<PropertyListValue> toPropertyList(const T& value) {
    return PropertyListConversion<T>::toPropertyList(value);
}

namespace detail {

template <class T>
concept PropertyListInteger = std::integral<T> && !std::same_as<T, bool> &&
                              !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                              !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
                              !std::same_as<T, wchar_t>;

template <class T>
PropertyListValue requirePropertyList(const T& element) {
    auto value = PropertyListConversion<T>::toPropertyList(element);
    if (!value) {
        throw PropertyListError("An absent value inside an array or dictionary has no "
                                "property-list form.");
    }
    return std::move(*value);
}

}  // namespace detail

// Whether a double converts to the floating type F and back unchanged.
template <std::floating_point F>
bool fitsExactly(double value) {
    if (std::isnan(value) || std::isinf(value)) {
        return true;
    }
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<F>::max())) {
        return false;
    }
    return static_cast<double>(static_cast<F>(value)) == value;
}

template <>
struct PropertyListConversion<PropertyListValue> {
    static std::optional<PropertyListValue> fromPropertyList(const PropertyListValue& value) {
        return value;
    }
    static std::optional<PropertyListValue> toPropertyList(const PropertyListValue& value) {
        return value;
    }
};

template <>
struct PropertyListConversion<bool> {
    static std::optional<bool> fromPropertyList(const PropertyListValue& value) {
        return value.boolean() ? std::optional<bool>(*value.boolean()) : std::nullopt;
    }
    static std::optional<PropertyListValue> toPropertyList(bool value) { return value; }
};

template <detail::PropertyListInteger I>
struct PropertyListConversion<I> {
    static std::optional<I> fromPropertyList(const PropertyListValue& value) {
        const auto* integer = value.integer();
        if (integer == nullptr) {
            return std::nullopt;
        }
        if constexpr (std::is_signed_v<I>) {
            const auto number = integer->signedValue();
            if (!number || *number < std::numeric_limits<I>::min() ||
                *number > std::numeric_limits<I>::max()) {
                return std::nullopt;
            }
            return static_cast<I>(*number);
        } else {
            const auto number = integer->unsignedValue();
            if (!number || *number > std::numeric_limits<I>::max()) {
                return std::nullopt;
            }
            return static_cast<I>(*number);
        }
    }
    static std::optional<PropertyListValue> toPropertyList(I value) {
        return PropertyListValue(PropertyListInteger(value));
    }
};

template <std::floating_point F>
    requires(std::same_as<F, double> || std::same_as<F, float>)
struct PropertyListConversion<F> {
    static std::optional<F> fromPropertyList(const PropertyListValue& value) {
        double number = 0;
        if (const double* real = value.real()) {
            number = *real;
        } else if (const auto* integer = value.integer()) {
            // Only integers that a double carries exactly: 2^53 + 1 does not read as a double.
            if (const auto s = integer->signedValue()) {
                number = static_cast<double>(*s);
                if (number >= 9223372036854775808.0 || static_cast<std::int64_t>(number) != *s) {
                    return std::nullopt;
                }
            } else {
                const std::uint64_t u = *integer->unsignedValue();
                number = static_cast<double>(u);
                if (number >= 18446744073709551616.0 || static_cast<std::uint64_t>(number) != u) {
                    return std::nullopt;
                }
            }
        } else {
            return std::nullopt;
        }
        if (!fitsExactly<F>(number)) {
            return std::nullopt;
        }
        return static_cast<F>(number);
    }
    static std::optional<PropertyListValue> toPropertyList(F value) {
        return PropertyListValue(static_cast<double>(value));
    }
};

template <>
struct PropertyListConversion<std::string> {
    static std::optional<std::string> fromPropertyList(const PropertyListValue& value) {
        return value.string() ? std::optional<std::string>(*value.string()) : std::nullopt;
    }
    static std::optional<PropertyListValue> toPropertyList(const std::string& value) {
        return PropertyListValue(value);
    }
};

template <>
struct PropertyListConversion<Data> {
    static std::optional<Data> fromPropertyList(const PropertyListValue& value) {
        return value.data() ? std::optional<Data>(*value.data()) : std::nullopt;
    }
    static std::optional<PropertyListValue> toPropertyList(const Data& value) {
        return PropertyListValue(value);
    }
};

template <>
struct PropertyListConversion<Date> {
    static std::optional<Date> fromPropertyList(const PropertyListValue& value) {
        return value.date() ? std::optional<Date>(*value.date()) : std::nullopt;
    }
    static std::optional<PropertyListValue> toPropertyList(const Date& value) {
        return PropertyListValue(value);
    }
};

template <PropertyListConvertible T>
struct PropertyListConversion<std::optional<T>> {
    static std::optional<std::optional<T>> fromPropertyList(const PropertyListValue& value) {
        auto converted = PropertyListConversion<T>::fromPropertyList(value);
        if (!converted) {
            return std::nullopt;
        }
        return std::optional<std::optional<T>>(std::in_place, std::move(*converted));
    }
    static std::optional<PropertyListValue> toPropertyList(const std::optional<T>& value) {
        if (!value) {
            return std::nullopt;
        }
        return PropertyListConversion<T>::toPropertyList(*value);
    }
};

template <PropertyListConvertible T>
struct PropertyListConversion<std::vector<T>> {
    static std::optional<std::vector<T>> fromPropertyList(const PropertyListValue& value) {
        const auto* array = value.array();
        if (array == nullptr) {
            return std::nullopt;
        }
        std::vector<T> result;
        result.reserve(array->size());
        for (const auto& element : *array) {
            auto converted = PropertyListConversion<T>::fromPropertyList(element);
            if (!converted) {
                return std::nullopt;
            }
            result.push_back(std::move(*converted));
        }
        return result;
    }
    static std::optional<PropertyListValue> toPropertyList(const std::vector<T>& value) {
        PropertyListArray array;
        array.reserve(value.size());
        for (const auto& element : value) {
            array.push_back(detail::requirePropertyList(element));
        }
        return PropertyListValue(std::move(array));
    }
};

namespace detail {

template <class Map>
struct StringKeyedMapConversion {
    using Mapped = typename Map::mapped_type;
    static std::optional<Map> fromPropertyList(const PropertyListValue& value) {
        const auto* dictionary = value.dictionary();
        if (dictionary == nullptr) {
            return std::nullopt;
        }
        Map result;
        for (std::size_t i = 0; i < dictionary->size(); ++i) {
            auto converted = PropertyListConversion<Mapped>::fromPropertyList(dictionary->values()[i]);
            if (!converted) {
                return std::nullopt;
            }
            result.emplace(dictionary->keys()[i], std::move(*converted));
        }
        return result;
    }
    static std::optional<PropertyListValue> toPropertyList(const Map& value) {
        PropertyListDictionary dictionary;
        for (const auto& [key, element] : value) {
            dictionary.set(key, requirePropertyList(element));
        }
        return PropertyListValue(std::move(dictionary));
    }
};

}  // namespace detail

// Only string keys: a dictionary with keys of another type has no property-list form, so
// std::map<int, T> is not PropertyListConvertible.
template <PropertyListConvertible T>
struct PropertyListConversion<std::map<std::string, T>>
    : detail::StringKeyedMapConversion<std::map<std::string, T>> {};

template <PropertyListConvertible T>
struct PropertyListConversion<std::unordered_map<std::string, T>>
    : detail::StringKeyedMapConversion<std::unordered_map<std::string, T>> {};

}  // namespace platform
