/*
 * Returns why a text or a date cannot be stored in a property list, or nothing; the encoder and
 * the pre-write check both apply these rules.
 */
#include "PropertyListChecks.h"

#include <cmath>

#include "platform/values/Utf8.h"

namespace platform {

std::optional<std::string> textProblem(std::string_view text, std::string_view what) {
    if (!isValidUtf8(text)) {
        return std::string(what) + " is not valid UTF-8.";
    }
    if (text.find('\0') != std::string_view::npos) {
        return std::string(what) + " contains a NUL character.";
    }
    return std::nullopt;
}

std::optional<std::string> dateProblem(const Date& date) {
    const double seconds = date.timeIntervalSinceReferenceDate();
    if (!std::isfinite(seconds)) {
        return "A date that is not finite has no property-list form.";
    }
    // Years 1 to 9999, the dates both formats can write (XML spells the year in four digits).
    constexpr double first = -63113904000.0;       // 0001-01-01T00:00:00Z
    constexpr double afterLast = 252423993600.0;   // 10000-01-01T00:00:00Z
    // The half microsecond matches the binary writer's rounding to microseconds: a date within
    // half a microsecond below afterLast would be rounded onto it when written, so it is refused.
    if (seconds < first || std::floor(seconds + 0.0000005) >= afterLast) {
        return "A date before the year 1 or after the year 9999 cannot be stored.";
    }
    return std::nullopt;
}

}  // namespace platform
