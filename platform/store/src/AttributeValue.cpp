/*
 * Gives attribute values a total order and a text form. compareAttributeValues orders values of
 * different kinds by their alternative in the AttributeValue variant, and values of one kind with
 * Compare. sectionText turns a value into the string that a fetched-results controller groups its
 * sections by.
 */
#include "platform/store/AttributeValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// Compares two values of the same kind. compareAttributeValues only calls it with both sides
// holding the same alternative.
struct Compare {
    std::weak_ordering operator()(const std::monostate&, const std::monostate&) const {
        return std::weak_ordering::equivalent;
    }
    // NaN orders after every number and equal to itself, so that sorts and searches over
    // values that hold it have a total order to work with.
    std::weak_ordering operator()(double a, double b) const {
        const bool aIsNaN = std::isnan(a);
        const bool bIsNaN = std::isnan(b);
        // Bools order false before true, so a NaN against a number gives greater, and two NaNs
        // give equivalent.
        if (aIsNaN || bIsNaN) return aIsNaN <=> bIsNaN;
        if (a < b) return std::weak_ordering::less;
        if (b < a) return std::weak_ordering::greater;
        return std::weak_ordering::equivalent;
    }
    std::weak_ordering operator()(const Data& a, const Data& b) const {
        // Compares byte by byte, with a shorter prefix first: {1,2} comes before {1,2,0}, which
        // comes before {1,3}.
        return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
    }
    std::weak_ordering operator()(const Date& a, const Date& b) const {
        // Dates order by their seconds since the reference date, through the double comparison
        // above.
        return (*this)(a.timeIntervalSinceReferenceDate(), b.timeIntervalSinceReferenceDate());
    }
    template <class T>
    std::weak_ordering operator()(const T& a, const T& b) const {
        return a <=> b;
    }
};

}  // namespace

std::weak_ordering compareAttributeValues(const AttributeValue& a, const AttributeValue& b) {
    if (a.index() != b.index()) {
        // Values of different kinds, such as nil against a number, are never equivalent. Their
        // order is that of the variant's alternatives.
        return a.index() <=> b.index();
    }
    return std::visit(
        [&](const auto& left) -> std::weak_ordering {
            using T = std::decay_t<decltype(left)>;
            return Compare{}(left, std::get<T>(b));
        },
        a);
}

std::string sectionText(const AttributeValue& value) {
    struct Text {
        // Nil gives the same empty text as an empty string, so both land in one section.
        std::string operator()(const std::monostate&) const { return ""; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const {
            char buffer[32];
            // Seventeen significant digits read back as the same double, so distinct numbers give
            // distinct names. For example, 0.1 prints as 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", number);
            return buffer;
        }
        std::string operator()(bool flag) const { return flag ? "1" : "0"; }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const Date& date) const {
            return (*this)(date.timeIntervalSinceReferenceDate());
        }
        std::string operator()(const Data& data) const {
            // Each byte becomes two lowercase hex digits, high nibble first: the bytes 0x0f and
            // 0xa0 give "0fa0".
            static constexpr char digits[] = "0123456789abcdef";
            std::string text;
            for (std::uint8_t byte : data) {
                text += digits[byte >> 4];
                text += digits[byte & 15];
            }
            return text;
        }
        std::string operator()(const UUID& uuid) const { return uuid.uuidString(); }
    };
    return std::visit(Text{}, value);
}

}  // namespace platform
