/*
 * Parses, normalises and prints decimal numbers kept as a sign, a string of significant digits, a
 * power-of-ten exponent and a NaN flag. Every parsed or converted value goes through make, which
 * moves trailing zeros into the exponent, drops leading zeros, and refuses values whose digit
 * count or exponent lies outside the type's limits, so a number has a single stored form.
 */
#include "platform/values/Decimal.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// For the most negative int64, 0 minus its unsigned bit pattern gives 9223372036854775808, which
// to_string prints correctly.
Decimal::Decimal(std::int64_t value) {
    // The magnitude of the most negative value does not fit its own type; go through unsigned.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                  : static_cast<std::uint64_t>(value);
    *this = *make(value < 0, std::to_string(magnitude), 0);
}

// Accepts an optional sign, digits with an optional fraction, and an optional exponent. "-12.50e3"
// collects digits "1250" with exponent -2 + 3 = 1, and make stores it as "125" with exponent 2.
std::optional<Decimal> Decimal::fromString(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    std::string digits;
    long long exponent = 0;
    bool sawDigit = false;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        digits.push_back(text[at]);
        sawDigit = true;
    }
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && isDigit(text[at]); ++at) {
            digits.push_back(text[at]);
            --exponent;
            sawDigit = true;
        }
    }
    // At least one digit is needed on one side of the point: "." and "e5" are refused, while ".5"
    // and "5." are accepted.
    if (!sawDigit) {
        return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negativeExponent = text[at] == '-';
            ++at;
        }
        // An exponent marker with nothing after it ("1e", "1e+") is refused; other trailing junk
        // is caught by the final end-of-text check.
        if (at == text.size()) {
            return std::nullopt;
        }
        long long written = 0;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            // Far beyond any exponent held; stop growing so the number cannot overflow.
            if (written < 100000) {
                written = written * 10 + (text[at] - '0');
            }
        }
        exponent += negativeExponent ? -written : written;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return make(negative, std::move(digits), exponent);
}

Decimal Decimal::notANumber() {
    Decimal value;
    value.nan_ = true;
    return value;
}

std::optional<Decimal> Decimal::make(bool negative, std::string digits, long long exponent) {
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        // All-zero digits, including "-0" and "0e99999", give an unsigned zero before any range
        // check.
        return Decimal();  // zero has no sign
    }
    digits.erase(0, first);
    const auto last = digits.find_last_not_of('0');
    // Trailing zeros move into the exponent: digits "1200" with exponent 0 give last = 1, so
    // exponent 4 - 1 - 1 = 2 and digits "12".
    exponent += static_cast<long long>(digits.size() - 1 - last);
    digits.erase(last + 1);
    if (digits.size() > maximumDigits || exponent < minimumExponent ||
        exponent > maximumExponent) {
        return std::nullopt;
    }
    Decimal value;
    value.negative_ = negative;
    value.digits_ = std::move(digits);
    value.exponent_ = static_cast<int>(exponent);
    return value;
}

std::string Decimal::description() const {
    if (nan_) {
        return "NaN";
    }
    if (digits_.empty()) {
        return "0";
    }
    std::string text = negative_ ? "-" : "";
    if (exponent_ >= 0) {
        return text + digits_ + std::string(static_cast<std::size_t>(exponent_), '0');
    }
    // point is the count of digits before the decimal point: "125" with exponent -1 gives point 2
    // and "12.5"; with exponent -4, point -1 and "0.0125".
    const long long point = static_cast<long long>(digits_.size()) + exponent_;
    if (point > 0) {
        const auto split = static_cast<std::size_t>(point);
        return text + digits_.substr(0, split) + "." + digits_.substr(split);
    }
    return text + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits_;
}

}  // namespace platform
