// Which codes each element operation treats as "nothing" and which it raises, driven by
// failures injected into the fake one code at a time.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Fixture.h"

namespace handwell {
namespace {

using platform::AXObject;
using platform::FakeAXOperation;

std::string outcome(const std::function<std::string()>& call) {
    try {
        return call();
    } catch (const AXError& error) {
        return "raises " + std::to_string(error.rawValue);
    }
}

template <class T>
std::string presence(const std::optional<T>& value) {
    return value ? "value" : "nothing";
}

struct Rule {
    const char* name;
    FakeAXOperation operation;
    std::function<std::string(UIElement&)> call;
    std::string onSuccess;
    // Codes answered with something other than raising them.
    std::map<std::int32_t, std::string> quiet;
};

class UIElementCodeRules : public testing::DesktopTest {};

TEST_F(UIElementCodeRules, EachOperationRaisesEveryCodeButItsOwnAbsentOnes) {
    auto app = fake.launch(10, "com.example.app");
    auto ref = fake.accessibility->addWindow(10, "Doc");
    fake.accessibility->setAttribute(ref, "AXChildren", AXObject{AXObject::Array{}});
    fake.accessibility->addAction(ref, "AXPress", "press");
    fake.accessibility->setParameterizedAttribute(
        ref, "AXLineForIndexParameterized", [](const AXObject&) {
            return platform::AXResult<AXObject>{AXError::success, AXObject{3}};
        });
    auto element = wrap(ref);
    const std::map<std::int32_t, std::string> absent = {{-25212, "nothing"}, {-25205, "nothing"}};
    const std::map<std::int32_t, std::string> absentEmpty = {{-25212, "[]"}, {-25205, "[]"}};

    const std::vector<Rule> rules = {
        {"attributes", FakeAXOperation::copyAttributeNames,
         [](UIElement& e) { return e.attributes().empty() ? "[]" : "names"; }, "names",
         absentEmpty},
        {"attributeIsSupported",
         FakeAXOperation::copyAttributeValues,
         [](UIElement& e) { return e.attributeIsSupported("AXTitle") ? "true" : "false"; },
         "true",
         {{-25212, "true"}, {-25205, "false"}, {-25201, "true"}}},
        {"attributeIsSettable",
         FakeAXOperation::isAttributeSettable,
         [](UIElement& e) { return e.attributeIsSettable("AXMinimized") ? "true" : "false"; },
         "true",
         {{-25212, "false"}, {-25205, "false"}}},
        {"rawAttribute", FakeAXOperation::copyAttributeValue,
         [](UIElement& e) { return presence(e.rawAttribute("AXTitle")); }, "value", absent},
        {"attribute", FakeAXOperation::copyAttributeValue,
         [](UIElement& e) { return presence(e.attribute<std::string>("AXTitle")); }, "value",
         absent},
        {"arrayAttribute", FakeAXOperation::copyAttributeValue,
         [](UIElement& e) { return presence(e.arrayAttribute<AXObject>("AXChildren")); }, "value",
         absent},
        {"setAttribute",
         FakeAXOperation::setAttributeValue,
         [](UIElement& e) {
             e.setAttribute("AXMinimized", AXObject{true});
             return "done";
         },
         "done",
         {}},
        {"fetchMultiAttrValues",
         FakeAXOperation::copyMultipleAttributeValues,
         [](UIElement& e) { return std::to_string(e.fetchMultiAttrValues({"AXTitle"}).size()); },
         "1",
         {}},
        {"getMultipleAttributes",
         FakeAXOperation::copyMultipleAttributeValues,
         [](UIElement& e) {
             return std::to_string(e.getMultipleAttributes({UIElement::Attribute::title}).size());
         },
         "1",
         {}},
        {"valuesForAttribute", FakeAXOperation::copyAttributeValues,
         [](UIElement& e) { return presence(e.valuesForAttribute<AXObject>("AXChildren", 0, 5)); },
         "value", absent},
        {"valueCountForAttribute",
         FakeAXOperation::attributeValueCount,
         [](UIElement& e) { return presence(e.valueCountForAttribute("AXChildren")); },
         "value",
         {{-25205, "nothing"}, {-25201, "nothing"}}},
        {"parameterizedAttributes", FakeAXOperation::copyParameterizedAttributeNames,
         [](UIElement& e) { return e.parameterizedAttributes().empty() ? "[]" : "names"; }, "names",
         absentEmpty},
        {"parameterizedAttribute", FakeAXOperation::copyParameterizedAttributeValue,
         [](UIElement& e) {
             return presence(e.parameterizedAttribute<std::int64_t>("AXLineForIndexParameterized",
                                                                    AXObject{1}));
         },
         "value", absent},
        {"actions", FakeAXOperation::copyActionNames,
         [](UIElement& e) { return e.actions().empty() ? "[]" : "names"; }, "names", absentEmpty},
        {"actionDescription", FakeAXOperation::copyActionDescription,
         [](UIElement& e) { return presence(e.actionDescription("AXPress")); }, "value", absent},
        {"performAction",
         FakeAXOperation::performAction,
         [](UIElement& e) {
             e.performAction("AXPress");
             return "done";
         },
         "done",
         {}},
        {"pid",
         FakeAXOperation::pid,
         [](UIElement& e) { return std::to_string(e.pid()); },
         "10",
         {}},
        {"elementAtPosition",
         FakeAXOperation::copyElementAtPosition,
         [](UIElement& e) { return e.elementAtPosition(1, 1) ? "element" : "nothing"; },
         "nothing",
         {{-25212, "nothing"}}},
        {"messagingTimeout",
         FakeAXOperation::setMessagingTimeout,
         [](UIElement& e) {
             e.setMessagingTimeout(1);
             return "done";
         },
         "done",
         {{-25202, "done"}}},
    };
    const std::int32_t codes[] = {-25200, -25201, -25202, -25204, -25205, -25211, -25212};

    for (const Rule& rule : rules) {
        fake.accessibility->clearInjections();
        EXPECT_EQ(outcome([&] { return rule.call(*element); }), rule.onSuccess) << rule.name;
        for (std::int32_t code : codes) {
            fake.accessibility->clearInjections();
            fake.accessibility->injectError(rule.operation, AXError{code});
            auto quiet = rule.quiet.find(code);
            std::string expected =
                quiet != rule.quiet.end() ? quiet->second : "raises " + std::to_string(code);
            EXPECT_EQ(outcome([&] { return rule.call(*element); }), expected)
                << rule.name << " answered " << code;
        }
    }
    (void)app;
}

TEST_F(UIElementCodeRules, AnElementOfAQuitApplicationRaisesInvalidElement) {
    fake.launch(10, "com.example.app");
    auto element = wrap(fake.accessibility->addWindow(10, "Doc"));
    fake.terminate(10);
    const std::vector<std::function<void()>> calls = {
        [&] { element->attributes(); },
        [&] { element->rawAttribute("AXTitle"); },
        [&] { element->attributeIsSupported("AXTitle"); },
        [&] { element->getMultipleAttributes({UIElement::Attribute::title}); },
        [&] { element->actions(); },
        [&] { element->performAction(UIElement::Action::raise); },
        [&] { element->pid(); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no failure raised";
        } catch (const AXError& error) {
            EXPECT_EQ(error, AXError::invalidUIElement);
        }
    }
    element->setMessagingTimeout(2);  // a gone element is no failure here
    EXPECT_EQ(element->messagingTimeout(), 2);
}

}  // namespace
}  // namespace handwell
