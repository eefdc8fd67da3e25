#include "platform/accessibility/AXError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>

namespace {

using platform::AXError;

TEST(AXError, TextsOfEveryCode) {
    struct Case {
        std::int32_t code;
        const char* description;
        const char* debugDescription;
    };
    const Case cases[] = {
        {0, "AXError.Success", "AXError.success"},
        {-25200, "AXError.Failure", "AXError.failure"},
        {-25201, "AXError.IllegalArgument", "AXError.illegalArgument"},
        {-25202, "AXError.InvalidUIElement", "AXError.invalidUIElement"},
        {-25203, "AXError.InvalidUIElementObserver", "AXError.invalidUIElementObserver"},
        {-25204, "AXError.CannotComplete", "AXError.cannotComplete"},
        {-25205, "AXError.AttributeUnsupported", "AXError.attributeUnsupported"},
        {-25206, "AXError.ActionUnsupported", "AXError.actionUnsupported"},
        {-25207, "AXError.NotificationUnsupported", "AXError.notificationUnsupported"},
        {-25208, "AXError.NotImplemented", "AXError.notImplemented"},
        {-25209, "AXError.NotificationAlreadyRegistered", "AXError.notificationAlreadyRegistered"},
        {-25210, "AXError.NotificationNotRegistered", "AXError.notificationNotRegistered"},
        {-25211, "AXError.APIDisabled", "AXError.apiDisabled"},
        {-25212, "AXError.NoValue", "AXError.noValue"},
        {-25213, "AXError.ParameterizedAttributeUnsupported",
         "AXError.parameterizedAttributeUnsupported"},
        {-25214, "AXError.NotEnoughPrecision", "AXError.notEnoughPrecision"},
        {-25199, "AXError.<Unknown>", "AXError (Unknown error - -25199)"},
        {-25215, "AXError.<Unknown>", "AXError (Unknown error - -25215)"},
        {7, "AXError.<Unknown>", "AXError (Unknown error - 7)"},
        {-1, "AXError.<Unknown>", "AXError (Unknown error - -1)"},
    };
    for (const Case& c : cases) {
        AXError error{c.code};
        EXPECT_EQ(error.description(), c.description) << c.code;
        EXPECT_EQ(error.debugDescription(), c.debugDescription) << c.code;
        EXPECT_STREQ(error.what(), c.description) << c.code;
    }
}

TEST(AXError, IsAnErrorWithItsNumber) {
    try {
        throw AXError{AXError::noValue};
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.domain(), "ApplicationServices.AXError");
        EXPECT_EQ(error.code(), -25212);
        EXPECT_EQ(error.description(), "AXError.NoValue");
    }
}

TEST(AXError, EqualityAndHashingFollowTheNumber) {
    EXPECT_EQ(AXError{-25204}, AXError::cannotComplete);
    EXPECT_NE(AXError{-25204}, AXError{-25205});
    EXPECT_EQ(std::hash<AXError>{}(AXError{-25204}), std::hash<AXError>{}(AXError::cannotComplete));
    std::unordered_set<AXError> set{AXError{-25204}, AXError::cannotComplete, AXError{1}};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
