#include <string>

#include "Fixture.h"

namespace handwell {
namespace {

using platform::AXObject;
using platform::FakeAXOperation;

class UIElementText : public testing::DesktopTest {};

TEST_F(UIElementText, DescriptionNamesRoleNameAndProcess) {
    auto app = fake.launch(10, "com.example.app").element;
    fake.launch(11, std::nullopt);
    auto titled = fake.accessibility->addWindow(10, "Report.txt");
    auto untitled = fake.accessibility->addWindow(10, "");
    fake.accessibility->removeAttribute(untitled, "AXTitle");
    auto button = fake.accessibility->addElement(10);
    fake.accessibility->setAttribute(button, "AXRole", AXObject{"AXButton"});
    auto bare = fake.accessibility->addElement(10);
    auto unknownRole = fake.accessibility->addElement(10);
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete,
                                    unknownRole, "AXRole");

    const std::pair<platform::AXElementRef, std::string> cases[] = {
        {app, R"(<AXApplication "com.example.app" (pid=10)>)"},
        {fake.accessibility->applicationElement(11), R"(<AXApplication "" (pid=11)>)"},
        {titled, R"(<AXWindow "Report.txt" (pid=10)>)"},
        {untitled, R"(<AXWindow "" (pid=10)>)"},
        {button, "<AXButton \"" + button.description() + "\" (pid=10)>"},
        {bare, "<UIElementNoRole \"" + bare.description() + "\" (pid=10)>"},
        {unknownRole, "<UnknownUIElement \"" + unknownRole.description() + "\" (pid=10)>"},
    };
    for (const auto& [ref, text] : cases) EXPECT_EQ(wrap(ref)->description(), text);
}

TEST_F(UIElementText, DescriptionOfAGoneElementNeverFails) {
    fake.launch(10, "com.example.app");
    auto window = fake.accessibility->addWindow(10, "Doc");
    fake.terminate(10);
    EXPECT_EQ(wrap(window)->description(), "<InvalidUIElement \"" + window.description() +
                                               "\" (pid=?"
                                               "?)>");
}

TEST_F(UIElementText, InspectListsEveryAttributeOrSaysTheElementIsInvalid) {
    fake.launch(10, "com.example.app");
    auto window = fake.accessibility->addWindow(10, "Doc");
    std::string text = wrap(window)->inspect();
    EXPECT_NE(text.find(R"(AXTitle: "Doc")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(AXParent: <AXApplication "com.example.app" (pid=10)>)"),
              std::string::npos)
        << text;
    fake.accessibility->destroyElement(window);
    EXPECT_EQ(wrap(window)->inspect(), "InvalidUIElement");
}

}  // namespace
}  // namespace handwell
