#include "platform/accessibility/AXError.h"

#include <array>
#include <string_view>

namespace platform {

namespace {

struct Names {
    std::string_view caseName;
    std::string_view constantName;
};

// Indexed by -25200 - code + 1; index 0 is success.
constexpr std::array<Names, 16> kNames{{
    {"Success", "success"},
    {"Failure", "failure"},
    {"IllegalArgument", "illegalArgument"},
    {"InvalidUIElement", "invalidUIElement"},
    {"InvalidUIElementObserver", "invalidUIElementObserver"},
    {"CannotComplete", "cannotComplete"},
    {"AttributeUnsupported", "attributeUnsupported"},
    {"ActionUnsupported", "actionUnsupported"},
    {"NotificationUnsupported", "notificationUnsupported"},
    {"NotImplemented", "notImplemented"},
    {"NotificationAlreadyRegistered", "notificationAlreadyRegistered"},
    {"NotificationNotRegistered", "notificationNotRegistered"},
    {"APIDisabled", "apiDisabled"},
    {"NoValue", "noValue"},
    {"ParameterizedAttributeUnsupported", "parameterizedAttributeUnsupported"},
    {"NotEnoughPrecision", "notEnoughPrecision"},
}};

const Names* namesOf(std::int32_t code) {
    if (code == AXError::success) return &kNames[0];
    if (code <= AXError::failure && code >= AXError::notEnoughPrecision) {
        return &kNames[static_cast<std::size_t>(AXError::failure - code) + 1];
    }
    return nullptr;
}

}  // namespace

std::string AXError::caseName(std::int32_t code) {
    const Names* names = namesOf(code);
    return names ? std::string{names->caseName} : std::string{"<Unknown>"};
}

std::string AXError::description() const { return "AXError." + caseName(); }

std::string AXError::debugDescription() const {
    const Names* names = namesOf(rawValue);
    if (!names) return "AXError (Unknown error - " + std::to_string(rawValue) + ")";
    return "AXError." + std::string{names->constantName};
}

}  // namespace platform
