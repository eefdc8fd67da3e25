#include "platform/values/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// Beyond this magnitude not every integer is representable, so the decimal form would
// show digits the value does not carry; exponent form is used instead.
constexpr double kLargestDecimalMagnitude = 18014398509481984.0;  // 2^54

}  // namespace

std::string numberText(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }

    // The shortest round-trip digits in scientific form, "d[.ddd]e±XX", split into the
    // digit string and the exponent of the first digit.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    std::string out = std::signbit(value) ? "-" : "";
    if (exponent < -4 || std::fabs(value) > kLargestDecimalMagnitude) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            out += '0';
        }
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        auto integral = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integral) {
            out += digits;
            out.append(integral - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, integral);
            out += '.';
            out.append(digits, integral);
        }
    }
    return out;
}

}  // namespace platform
