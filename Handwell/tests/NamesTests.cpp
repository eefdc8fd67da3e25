#include <gtest/gtest.h>

#include <unordered_set>

#include "Handwell/UIElement.h"

namespace {

using handwell::UIElement;

TEST(Names, AnyTextMakesANameEqualToItsConstant) {
    UIElement::Attribute windows{"AXWindows"};
    EXPECT_EQ(windows, UIElement::Attribute::windows);
    EXPECT_EQ(std::hash<UIElement::Attribute>{}(windows),
              std::hash<UIElement::Attribute>{}(UIElement::Attribute::windows));
    EXPECT_NE(UIElement::Attribute{"axwindows"}, UIElement::Attribute::windows);
    EXPECT_EQ(UIElement::Attribute{"AXSomethingNew"}.rawValue, "AXSomethingNew");

    std::unordered_set<UIElement::Role> roles{UIElement::Role::window, UIElement::Role{"AXWindow"}};
    EXPECT_EQ(roles.size(), 1u);
}

TEST(Names, ConstantsCarryThePlatformNames) {
    const std::pair<std::string, std::string> cases[] = {
        {UIElement::Attribute::url.rawValue, "AXURL"},
        {UIElement::Attribute::rtfForRangeParameterized.rawValue, "AXRTFForRangeParameterized"},
        {UIElement::Attribute::frontmost.rawValue, "AXFrontmost"},
        {UIElement::Attribute::childrenInNavigationOrder.rawValue, "AXChildrenInNavigationOrder"},
        {UIElement::AXNotification::uiElementDestroyed.rawValue, "AXUIElementDestroyed"},
        {UIElement::AXNotification::mainWindowChanged.rawValue, "AXMainWindowChanged"},
        {UIElement::AXNotification::announcementRequested.rawValue, "AXAnnouncementRequested"},
        {UIElement::Action::raise.rawValue, "AXRaise"},
        {UIElement::Action::deleteAction.rawValue, "AXDelete"},
        {UIElement::Role::window.rawValue, "AXWindow"},
        {UIElement::Role::handle.rawValue, "AXHandle"},
        {UIElement::Role::Subrole::switchSubrole.rawValue, "AXSwitch"},
        {UIElement::Role::Subrole::descriptionList.rawValue, "AXDescriptionList"},
    };
    for (const auto& [constant, platformName] : cases) EXPECT_EQ(constant, platformName);
}

TEST(Names, OrientationFromItsNumber) {
    EXPECT_EQ(handwell::orientationFromRawValue(0), UIElement::Orientation::unknown);
    EXPECT_EQ(handwell::orientationFromRawValue(2), UIElement::Orientation::horizontal);
    EXPECT_EQ(handwell::orientationFromRawValue(3), std::nullopt);
    EXPECT_EQ(handwell::orientationFromRawValue(-1), std::nullopt);
}

}  // namespace
