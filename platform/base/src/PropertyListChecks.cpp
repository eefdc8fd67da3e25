#include "PropertyListChecks.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/Utf8.h"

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
    // Whole seconds must fit 32 bits after rounding to the microsecond.
    const double whole = std::floor(seconds + 0.0000005);
    if (whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max()) {
        return "A date more than 2^31 seconds away from 2001-01-01 cannot be stored.";
    }
    return std::nullopt;
}

}  // namespace platform
