/*
 * Gives MediaTime its seconds and text, and turns metadata values into the package's standard
 * text. The Value overload dispatches with std::visit: strings pass through unchanged, and each
 * other alternative goes to its own describe overload.
 */
#include "platform/media/MetadataItem.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <platform/values/NumberText.h>

namespace platform {

double MediaTime::seconds() const {
    // An invalid time yields NaN instead of dividing by its zero timescale; 5000/1000 gives 5.0.
    return isValid ? static_cast<double>(value) / static_cast<double>(timescale) : std::nan("");
}

std::string MediaTime::description() const {
    if (!isValid) {
        return "{INVALID}";
    }
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.3f", this->seconds());
    return "{" + std::to_string(value) + "/" + std::to_string(timescale) + " = " + seconds + "}";
}

// Whole numbers as integers ("42"), others by their shortest exact text ("2.5").
std::string describe(double number) {
    // Only finite whole numbers below 9e15 in magnitude take the integer path, so the int64 cast
    // fits; 42.0 gives "42", while 2.5 goes to numberText.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15) {
        return std::to_string(static_cast<std::int64_t>(number));
    }
    return numberText(number);
}

std::string describe(const Date& date) {
    // "2001-01-01 00:00:00 +0000": whole seconds in UTC.
    const double seconds = std::floor(date.timeIntervalSince1970());
    // Non-finite seconds, or seconds beyond 1e15 in magnitude, never reach gmtime_r and are shown
    // as the number of seconds since the reference date instead.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
        return describe(date.timeIntervalSinceReferenceDate());
    }
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

std::string describe(const Data& data) { return std::to_string(data.size()) + " bytes"; }

std::string describe(const std::map<std::string, std::string>& attributes) {
    std::string text = "[";
    for (const auto& [key, value] : attributes) {
        // The text is just "[" until the first pair is added, so a longer text means a separator
        // is due.
        if (text.size() > 1) {
            text += ", ";
        }
        text += "\"" + key + "\": \"" + value + "\"";
    }
    // An empty map gives "[:]", a filled one ends with a plain "]".
    return text + (attributes.empty() ? ":]" : "]");
}

std::string describe(const MetadataItem::Value& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>) {
                return held;
            } else {
                return describe(held);
            }
        },
        value);
}

}  // namespace platform
