#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A base-10 number: a significand of at most 38 digits and a power of ten between -128 and 127,
// or not-a-number. It is held in its shortest form, so equal values have equal fields and equal
// text. Only what the system needs of it is here: making one and its standard text.
class Decimal {
public:
    static constexpr std::size_t maximumDigits = 38;
    static constexpr int minimumExponent = -128;
    static constexpr int maximumExponent = 127;

    // Zero.
    Decimal() = default;
    explicit Decimal(std::int64_t value);

    // Reads an optional sign, digits with an optional decimal point, and an optional exponent
    // ("e" or "E", an optional sign, digits): "1.50", "-3", ".5", "2e-3". Nothing else may
    // follow. Absent when the text is not such a number or falls outside the range held.
    static std::optional<Decimal> fromString(std::string_view text);
    static Decimal notANumber();

    bool isNaN() const { return nan_; }
    bool isNegative() const { return negative_; }
    // The significant digits without leading or trailing zeros; empty for zero.
    const std::string& significand() const { return digits_; }
    int exponent() const { return exponent_; }

    // Plain positional text with no exponent and no grouping: "0", "-1.5", "0.001", "1000",
    // "NaN".
    std::string description() const;

    friend bool operator==(const Decimal&, const Decimal&) = default;

private:
    static std::optional<Decimal> make(bool negative, std::string digits, long long exponent);

    bool nan_ = false;
    bool negative_ = false;
    std::string digits_;
    int exponent_ = 0;
};

}  // namespace platform

template <>
struct std::hash<platform::Decimal> {
    std::size_t operator()(const platform::Decimal& value) const noexcept {
        return std::hash<std::string>{}(value.description());
    }
};
