#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/accessibility/AXElementRef.h"
#include "platform/accessibility/AXError.h"
#include "platform/values/Geometry.h"

namespace platform {

// A geometry value or a result code boxed for the accessibility interface. The boxed
// kind travels with the value; `Illegal` is a box of no known kind.
struct AXBoxedValue {
    struct Illegal {
        friend bool operator==(const Illegal&, const Illegal&) = default;
    };
    using Storage = std::variant<Illegal, CGPoint, CGSize, CGRect, CFRange, AXError>;

    Storage value;

    // 0 for Illegal, then 1 point, 2 size, 3 rectangle, 4 range, 5 result code.
    int type() const { return static_cast<int>(value.index()); }

    friend bool operator==(const AXBoxedValue&, const AXBoxedValue&) = default;
};

// Any object that an accessibility read hands back or a write takes: null, a boolean,
// a number, a text, a URL, a date, an element, a boxed value, an array or a dictionary.
class AXObject {
public:
    struct Null {
        friend bool operator==(const Null&, const Null&) = default;
    };
    struct URL {
        std::string absoluteString;
        friend bool operator==(const URL&, const URL&) = default;
    };
    struct Date {
        double secondsSinceReferenceDate = 0;
        friend bool operator==(const Date&, const Date&) = default;
    };
    using Array = std::vector<AXObject>;
    using Dictionary = std::map<std::string, AXObject>;
    using Storage = std::variant<Null, bool, std::int64_t, double, std::string, URL, Date,
                                 AXElementRef, AXBoxedValue, Array, Dictionary>;

    AXObject() = default;
    AXObject(Null) {}
    template <class B>
    requires std::is_same_v<B, bool> AXObject(B value) : storage_(value) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) AXObject(I value)
        : storage_(static_cast<std::int64_t>(value)) {}
    template <class F>
    requires std::is_floating_point_v<F> AXObject(F value) : storage_(static_cast<double>(value)) {}
    AXObject(std::string value) : storage_(std::move(value)) {}
    AXObject(const char* value) : storage_(std::string{value}) {}
    AXObject(std::string_view value) : storage_(std::string{value}) {}
    AXObject(URL value) : storage_(std::move(value)) {}
    AXObject(Date value) : storage_(value) {}
    AXObject(AXElementRef value) : storage_(std::move(value)) {}
    AXObject(AXBoxedValue value) : storage_(std::move(value)) {}
    AXObject(CGPoint value) : storage_(AXBoxedValue{value}) {}
    AXObject(CGSize value) : storage_(AXBoxedValue{value}) {}
    AXObject(CGRect value) : storage_(AXBoxedValue{value}) {}
    AXObject(CFRange value) : storage_(AXBoxedValue{value}) {}
    AXObject(AXError value) : storage_(AXBoxedValue{value}) {}
    AXObject(Array value) : storage_(std::move(value)) {}
    AXObject(Dictionary value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(storage_);
    }
    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&storage_);
    }

    // Whether this is an array whose items are all texts.
    bool isArrayOfStrings() const;

    // A readable text of the object, for diagnostics only.
    std::string description() const;

    friend bool operator==(const AXObject&, const AXObject&) = default;

private:
    Storage storage_;
};

}  // namespace platform
