#include <cmath>
#include <limits>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Fixture.h"

namespace handwell {
namespace {

using platform::AXBoxedValue;
using platform::AXObject;
using platform::AXResult;
using platform::CFRange;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::FakeAXOperation;

template <class F>
AXError raised(F&& call) {
    try {
        call();
    } catch (const AXError& error) {
        return error;
    }
    return AXError{AXError::success};
}

class UIElementTest : public testing::DesktopTest {
protected:
    void SetUp() override {
        fake.launch(10, "com.example.app");
        ref = fake.accessibility->addWindow(10, "Doc");
        element = wrap(ref);
    }
    void set(const std::string& name, std::optional<AXObject> value, bool settable = false) {
        fake.accessibility->setAttribute(ref, name, std::move(value), settable);
    }

    platform::AXElementRef ref{nullptr, 0};
    std::shared_ptr<UIElement> element;
};

TEST_F(UIElementTest, MissingEmptyAndPlainAttributes) {
    set("AXEmpty", std::nullopt);
    EXPECT_EQ(element->rawAttribute("AXMissing"), std::nullopt);
    EXPECT_EQ(element->attribute<bool>("AXMissing"), std::nullopt);
    EXPECT_FALSE(element->attributeIsSettable("AXMissing"));
    EXPECT_FALSE(element->attributeIsSupported("AXMissing"));
    EXPECT_TRUE(element->attributeIsSupported("AXEmpty"));
    EXPECT_EQ(element->rawAttribute("AXEmpty"), std::nullopt);
    EXPECT_TRUE(element->attributeIsSupported("AXTitle"));  // a plain value, not an array
    EXPECT_EQ(element->valueCountForAttribute("AXTitle"), std::nullopt);
    EXPECT_EQ(element->valueCountForAttribute("AXMissing"), std::nullopt);
}

TEST_F(UIElementTest, ValuesUnpackToTheirKinds) {
    set("AXPoint", AXObject{CGPoint{1, 2}});
    set("AXExtent", AXObject{CGSize{3, 4}});
    set("AXRect", AXObject{CGRect{{1, 2}, {3, 4}}});
    set("AXRange", AXObject{CFRange{5, 6}});
    set("AXCode", AXObject{AXError{AXError::noValue}});
    set("AXOdd", AXObject{AXBoxedValue{AXBoxedValue::Illegal{}}});
    set("AXCount", AXObject{7});

    EXPECT_EQ(element->attribute<CGPoint>("AXPoint"), (CGPoint{1, 2}));
    EXPECT_EQ(element->attribute<CGSize>("AXExtent"), (CGSize{3, 4}));
    EXPECT_EQ(element->attribute<CGRect>("AXRect"), (CGRect{{1, 2}, {3, 4}}));
    EXPECT_EQ(element->attribute<CFRange>("AXRange"), (CFRange{5, 6}));
    // A boxed code is a value handed back, not a failure.
    EXPECT_EQ(element->attribute<AXError>("AXCode"), AXError{AXError::noValue});
    EXPECT_EQ(element->attribute<AXObject>("AXOdd"), AXObject{AXBoxedValue{}});
    EXPECT_EQ(element->attribute<std::int64_t>("AXCount"), 7);

    auto parent = element->attribute<std::shared_ptr<UIElement>>("AXParent");
    ASSERT_TRUE(parent && *parent);
    EXPECT_EQ(**parent, *wrap(fake.accessibility->applicationElement(10)));
}

TEST_F(UIElementTest, AValueOfTheWrongKindIsAnIllegalArgument) {
    set("AXCount", AXObject{7});
    fake.accessibility->addWindow(10, "Other");
    auto app = wrap(fake.accessibility->applicationElement(10));
    const std::vector<std::function<void()>> reads = {
        [&] { app->attribute<std::string>("AXWindows"); },
        [&] { element->attribute<double>("AXCount"); },
        [&] { element->attribute<bool>("AXTitle"); },
        [&] { element->arrayAttribute<std::string>("AXTitle"); },
        [&] { app->arrayAttribute<std::string>("AXWindows"); },
        [&] { app->valuesForAttribute<std::string>("AXWindows", 0, 1); },
    };
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(raised(reads[i]), AXError::illegalArgument) << "read " << i;
    }
}

TEST_F(UIElementTest, ArrayReadsWrapEveryElementAfresh) {
    auto second = fake.accessibility->addWindow(10, "Other");
    auto app = wrap(fake.accessibility->applicationElement(10));

    auto windows = app->arrayAttribute<std::shared_ptr<UIElement>>("AXWindows");
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ(*(*windows)[0], *element);
    EXPECT_NE((*windows)[0], element);  // a new object for the same element
    EXPECT_EQ((*windows)[0]->messagingTimeout(), 0);

    auto tail = app->valuesForAttribute<std::shared_ptr<UIElement>>("AXWindows", 1, 5);
    ASSERT_TRUE(tail);
    ASSERT_EQ(tail->size(), 1u);
    EXPECT_EQ((*tail)[0]->element(), second);
    EXPECT_EQ(app->valueCountForAttribute("AXWindows"), 2);
}

TEST_F(UIElementTest, MultipleReadsSkipAbsentValuesAndFailOnOtherCodes) {
    set("AXEmpty", std::nullopt);
    auto values = element->getMultipleAttributes(
        {UIElement::Attribute::title, UIElement::Attribute{"AXEmpty"},
         UIElement::Attribute{"AXMissing"}, UIElement::Attribute::parent});
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(valueAs<std::string>(values.at(UIElement::Attribute::title)), "Doc");
    EXPECT_TRUE(valueAs<std::shared_ptr<UIElement>>(values.at(UIElement::Attribute::parent)));

    auto byName = element->getMultipleAttributes(std::vector<std::string>{"AXTitle", "AXMissing"});
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(valueAs<std::string>(byName.at("AXTitle")), "Doc");

    fake.accessibility->injectError(FakeAXOperation::copyMultipleAttributeValues,
                                    AXError::cannotComplete, ref, "AXMain");
    EXPECT_EQ(raised([&] {
                  element->getMultipleAttributes(
                      {UIElement::Attribute{"AXMissing"}, UIElement::Attribute::main});
              }),
              AXError::cannotComplete);
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::copyMultipleAttributeValues), 3u);
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::copyAttributeValue), 0u);
}

TEST_F(UIElementTest, ManyElementsAreReadTogetherEachFailingAlone) {
    const platform::AXElementRef second = fake.accessibility->addWindow(10, "Second");
    const platform::AXElementRef gone = fake.accessibility->addWindow(10, "Gone");
    fake.accessibility->destroyElement(gone);
    set("AXMinimized", AXObject{"not a flag"});
    fake.accessibility->injectError(FakeAXOperation::copyMultipleAttributeValues,
                                    AXError::cannotComplete, second, "AXMain");
    platform::FakeDesktop elsewhere;
    elsewhere.launch(20, "com.example.other");
    const auto foreign = std::make_shared<UIElement>(
        elsewhere.accessibility->addWindow(20, "Foreign"), elsewhere.workspace);

    const std::vector<UIElement::Attribute> names{UIElement::Attribute::title,
                                                  UIElement::Attribute::minimized,
                                                  UIElement::Attribute::main,
                                                  UIElement::Attribute::parent};
    const auto read = UIElement::readAttributes(
        std::vector<std::shared_ptr<UIElement>>{element, wrap(second), wrap(gone), nullptr, foreign},
        names);
    ASSERT_EQ(read.size(), 5u);
    // A value of another kind, or an attribute that failed on its own, reads as nothing.
    EXPECT_EQ(read[0].error, std::nullopt);
    EXPECT_EQ(read[0].get<std::string>(UIElement::Attribute::title), "Doc");
    EXPECT_EQ(read[0].get<bool>(UIElement::Attribute::minimized), std::nullopt);
    EXPECT_EQ(read[0].get<bool>(UIElement::Attribute::main), false);
    EXPECT_EQ(read[1].get<std::string>(UIElement::Attribute::title), "Second");
    EXPECT_EQ(read[1].get<bool>(UIElement::Attribute::main), std::nullopt);
    auto parent = read[1].get<std::shared_ptr<UIElement>>(UIElement::Attribute::parent);
    ASSERT_TRUE(parent && *parent);
    EXPECT_EQ(**parent, *wrap(fake.accessibility->applicationElement(10)));
    // A gone element and a missing one fail alone.
    EXPECT_EQ(read[2].error, AXError::invalidUIElement);
    EXPECT_EQ(read[2].get<std::string>(UIElement::Attribute::title), std::nullopt);
    EXPECT_EQ(read[3].error, AXError::invalidUIElement);
    // An element of another desktop is asked of its own.
    EXPECT_EQ(read[4].get<std::string>(UIElement::Attribute::title), "Foreign");
    EXPECT_EQ(elsewhere.accessibility->callCount(FakeAXOperation::copyMultipleAttributeValues), 1u);
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::copyAttributeValue), 0u);
}

TEST_F(UIElementTest, WritesAndParametersArePackedForThePlatform) {
    set("AXFrontmost", AXObject{false}, true);
    set("AXPosition", AXObject{CGPoint{}}, true);
    set("AXLink", std::nullopt, true);
    element->setAttribute(UIElement::Attribute::frontmost, true);
    element->setAttribute(UIElement::Attribute::position, CGPoint{5, 6});
    element->setAttribute("AXLink", element);
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXFrontmost"), AXObject{true});
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXPosition"), AXObject(CGPoint{5, 6}));
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXLink"), AXObject{ref});
    EXPECT_EQ(raised([&] { element->setAttribute(UIElement::Attribute::title, AXObject{"x"}); }),
              AXError::attributeUnsupported);  // not settable here: nothing changed
    EXPECT_EQ(fake.accessibility->attributeValue(ref, "AXTitle"), AXObject{"Doc"});

    std::vector<AXObject> parameters;
    fake.accessibility->setParameterizedAttribute(
        ref, "AXRangeForPositionParameterized", [&](const AXObject& parameter) {
            parameters.push_back(parameter);
            return AXResult<AXObject>{AXError::success, AXObject{CFRange{2, 3}}};
        });
    EXPECT_EQ(
        element->parameterizedAttribute<CFRange>("AXRangeForPositionParameterized", CGPoint{7, 8}),
        (CFRange{2, 3}));
    element->parameterizedAttribute<Value>("AXRangeForPositionParameterized", CFRange{1, 1});
    const std::vector<AXObject> packed{AXObject{CGPoint{7, 8}}, AXObject{CFRange{1, 1}}};
    EXPECT_EQ(parameters, packed);
    EXPECT_EQ(raised([&] {
                  element->parameterizedAttribute<std::string>("AXRangeForPositionParameterized",
                                                               AXObject{0});
              }),
              AXError::illegalArgument);
    EXPECT_EQ(element->parameterizedAttributesAsStrings(),
              std::vector<std::string>{"AXRangeForPositionParameterized"});
}

TEST_F(UIElementTest, NameListsMustBeListsOfTexts) {
    int presses = 0;
    fake.accessibility->addAction(ref, "AXPress", "press it", [&] {
        ++presses;
        return AXError{AXError::success};
    });
    EXPECT_EQ(element->actionsAsStrings(), (std::vector<std::string>{"AXRaise", "AXPress"}));
    EXPECT_EQ(element->actionDescription(UIElement::Action::press), "press it");
    element->performAction(UIElement::Action::press);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(raised([&] { element->performAction("AXShowMenu"); }), AXError::actionUnsupported);

    EXPECT_EQ(element->attributesAsStrings().front(), "AXRole");

    const AXObject malformed[] = {AXObject{"AXPress"},
                                  AXObject{AXObject::Array{AXObject{"AXPress"}, AXObject{1}}}};
    for (const AXObject& answer : malformed) {
        fake.accessibility->clearInjections();
        fake.accessibility->injectResult(FakeAXOperation::copyActionNames, AXError::success,
                                         answer);
        fake.accessibility->injectResult(FakeAXOperation::copyParameterizedAttributeNames,
                                         AXError::success, answer);
        EXPECT_TRUE(element->actions().empty());
        EXPECT_TRUE(element->parameterizedAttributes().empty());
    }
    fake.accessibility->injectResult(FakeAXOperation::copyActionDescription, AXError::success,
                                     AXObject{3});
    EXPECT_EQ(element->actionDescription(UIElement::Action::press), std::nullopt);
}

TEST_F(UIElementTest, MessagingTimeoutIsClampedStoredAndApplied) {
    EXPECT_EQ(element->messagingTimeout(), 0);
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::setMessagingTimeout), 0u);
    const float cases[][2] = {{2.5f, 2.5f}, {-3, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [given, applied] : cases) {
        element->setMessagingTimeout(given);
        EXPECT_EQ(element->messagingTimeout(), applied) << given;
        EXPECT_EQ(fake.accessibility->messagingTimeout(ref), applied) << given;
    }
    fake.accessibility->injectError(FakeAXOperation::setMessagingTimeout, AXError::cannotComplete);
    EXPECT_EQ(raised([&] { element->setMessagingTimeout(4); }), AXError::cannotComplete);
    EXPECT_EQ(element->messagingTimeout(), 4);  // stored all the same
}

TEST_F(UIElementTest, GlobalTimeoutLivesOnTheSharedSystemWideElement) {
    EXPECT_EQ(UIElement::globalMessagingTimeout(desktop), 0);
    UIElement::setGlobalMessagingTimeout(desktop, 1.5f);
    EXPECT_EQ(UIElement::globalMessagingTimeout(desktop), 1.5f);
    auto systemWide = fake.accessibility->systemWideElement();
    EXPECT_EQ(fake.accessibility->messagingTimeout(systemWide), 1.5f);
    EXPECT_EQ(element->messagingTimeout(), 0);
}

TEST_F(UIElementTest, SystemWideElementIsMadeOnceUnderConcurrentFirstUse) {
    std::vector<const SystemWideElement*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = desktop.systemWideElement().get(); });
    }
    for (auto& thread : threads) thread.join();
    for (const auto* each : seen) EXPECT_EQ(each, seen.front());
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::systemWideElement), 1u);
}

TEST_F(UIElementTest, ElementAtPositionWrapsWhatLiesThere) {
    set("AXPosition", AXObject{CGPoint{100, 100}});
    set("AXSize", AXObject{CGSize{50, 50}});
    auto app = wrap(fake.accessibility->applicationElement(10));
    auto hit = app->elementAtPosition(120, 130);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, *element);
    EXPECT_EQ(app->elementAtPosition(10, 10), nullptr);
    EXPECT_EQ(*desktop.systemWideElement()->elementAtPosition(120, 130), *element);
}

TEST_F(UIElementTest, TrustCheckPromptsOnlyWhenAsked) {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(UIElement::isProcessTrusted(desktop, false));
    EXPECT_EQ(fake.accessibility->promptCount(), 0);
    EXPECT_FALSE(UIElement::isProcessTrusted(desktop, true));
    EXPECT_EQ(fake.accessibility->promptCount(), 1);
    fake.accessibility->setTrusted(true);
    EXPECT_TRUE(checkIsProcessTrusted(desktop, false));
    EXPECT_TRUE(UIElement::isProcessTrusted(desktop, true));
    EXPECT_EQ(fake.accessibility->promptCount(), 1);
}

TEST_F(UIElementTest, EqualityAndHashingFollowTheElementNotTheClass) {
    fake.accessibility->clearCalls();
    auto again = wrap(ref);
    auto asWindow = window(ref);
    EXPECT_TRUE(fake.accessibility->calls().empty());  // making elements calls nothing
    EXPECT_EQ(*again, *element);
    EXPECT_EQ(static_cast<const UIElement&>(*asWindow), *element);
    EXPECT_EQ(std::hash<UIElement>{}(*asWindow), std::hash<UIElement>{}(*element));
    EXPECT_FALSE(*element == *wrap(fake.accessibility->addWindow(10, "Doc")));
}

}  // namespace
}  // namespace handwell
