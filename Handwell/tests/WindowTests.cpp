#include <functional>
#include <string>
#include <vector>

#include "Fixture.h"

namespace handwell {
namespace {

using platform::AXObject;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::FakeAXOperation;

class WindowTest : public testing::DesktopTest {
protected:
    void SetUp() override {
        app = fake.launch(10, "com.example.app").element;
        ref = fake.accessibility->addWindow(10, "Doc");
        subject = window(ref);
    }
    void set(const std::string& name, std::optional<AXObject> value) {
        fake.accessibility->setAttribute(ref, name, std::move(value));
    }

    platform::AXElementRef app{nullptr, 0};
    platform::AXElementRef ref{nullptr, 0};
    std::shared_ptr<Application::Window> subject;
};

// Every getter as text, so that one table can say what each reads as.
std::vector<std::string> readAll(const Application::Window& w) {
    auto flag = [](bool value) { return std::string{value ? "true" : "false"}; };
    auto element = [](const std::shared_ptr<UIElement>& e) {
        return std::string{e ? "element" : "nothing"};
    };
    auto optional = [](const auto& value) { return std::string{value ? "value" : "nothing"}; };
    return {flag(w.isMain()),
            flag(w.isFocused()),
            flag(w.isMinimized()),
            flag(w.isModal()),
            flag(w.isFullScreen()),
            element(w.closeButton()),
            element(w.fullScreenButton()),
            element(w.minimizeButton()),
            element(w.zoomButton()),
            optional(w.title()),
            std::to_string(w.sections().size()),
            optional(w.identifier()),
            optional(w.activationPoint()),
            optional(w.position()),
            optional(w.frame()),
            optional(w.size())};
}

const std::vector<std::string> kEmpty = {
    "false",   "false",   "false", "false",   "false",   "nothing", "nothing", "nothing",
    "nothing", "nothing", "0",     "nothing", "nothing", "nothing", "nothing", "nothing"};
const char* const kGetterAttributes[] = {
    "AXMain",        "AXFocused",          "AXMinimized",       "AXModal",      "AXFullScreen",
    "AXCloseButton", "AXFullScreenButton", "AXMinimizeButton",  "AXZoomButton", "AXTitle",
    "AXSections",    "AXIdentifier",       "AXActivationPoint", "AXPosition",   "AXFrame",
    "AXSize"};

TEST_F(WindowTest, GettersReadTheirKinds) {
    auto button = fake.accessibility->addElement(10);
    for (const char* name : {"AXMain", "AXFocused", "AXMinimized", "AXModal", "AXFullScreen"}) {
        set(name, AXObject{true});
    }
    for (const char* name :
         {"AXCloseButton", "AXFullScreenButton", "AXMinimizeButton", "AXZoomButton"}) {
        set(name, AXObject{button});
    }
    set("AXSections", AXObject{AXObject::Array{AXObject{1}, AXObject{2}}});
    set("AXIdentifier", AXObject{"main"});
    set("AXActivationPoint", AXObject{CGPoint{1, 2}});
    set("AXPosition", AXObject{CGPoint{3, 4}});
    set("AXFrame", AXObject{CGRect{{3, 4}, {5, 6}}});
    set("AXSize", AXObject{CGSize{5, 6}});

    EXPECT_EQ(readAll(*subject),
              (std::vector<std::string>{"true", "true", "true", "true", "true", "element",
                                        "element", "element", "element", "value", "2", "value",
                                        "value", "value", "value", "value"}));
    EXPECT_EQ(*subject->zoomButton(), *wrap(button));
    EXPECT_EQ(subject->title(), "Doc");
    EXPECT_EQ(subject->position(), (CGPoint{3, 4}));
    EXPECT_EQ(subject->size(), (CGSize{5, 6}));
    EXPECT_EQ(subject->frame(), (CGRect{{3, 4}, {5, 6}}));
}

TEST_F(WindowTest, GettersNeverRaise) {
    const std::vector<std::pair<std::string, std::function<void()>>> states = {
        {"absent",
         [&] {
             for (const char* n : kGetterAttributes) fake.accessibility->removeAttribute(ref, n);
         }},
        {"no value",
         [&] {
             for (const char* n : kGetterAttributes) set(n, std::nullopt);
         }},
        {"wrong kind",
         [&] {
             for (const char* n : kGetterAttributes) set(n, AXObject{AXObject::Dictionary{}});
         }},
        {"failing",
         [&] {
             fake.accessibility->injectError(FakeAXOperation::copyAttributeValue,
                                             AXError::cannotComplete);
         }},
        {"application quit", [&] { fake.terminate(10); }},
    };
    for (const auto& [state, apply] : states) {
        apply();
        EXPECT_EQ(readAll(*subject), kEmpty) << state;
    }
}

TEST_F(WindowTest, MinimizedHeldAsTextReadsAsNotMinimized) {
    set("AXMinimized", AXObject{"yes"});
    EXPECT_FALSE(subject->isMinimized());
}

TEST_F(WindowTest, ReadersFallBackOnAbsenceAndRaiseOnWrongKinds) {
    EXPECT_EQ(subject->getTitle(), "Doc");
    auto parent = subject->getParent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->element(), app);
    EXPECT_EQ(*parent, *Application::make(desktop, 10));

    fake.accessibility->removeAttribute(ref, "AXTitle");
    fake.accessibility->removeAttribute(ref, "AXParent");
    EXPECT_EQ(subject->title(), std::nullopt);
    EXPECT_EQ(subject->getTitle(), "Unknown");
    EXPECT_EQ(subject->getParent(), nullptr);
    EXPECT_TRUE(subject->getSections().empty());
    EXPECT_TRUE(subject->getChildren().empty());
    EXPECT_TRUE(subject->getChildrenInNavOrder().empty());
    EXPECT_EQ(subject->getProxy(), std::nullopt);

    set("AXTitle", AXObject{3});
    set("AXParent", AXObject{"app"});
    set("AXSections", AXObject{"not a list"});
    const std::vector<std::function<void()>> readers = {[&] { subject->getTitle(); },
                                                        [&] { subject->getParent(); },
                                                        [&] { subject->getSections(); }};
    for (const auto& read : readers) {
        try {
            read();
            ADD_FAILURE();
        } catch (const AXError& error) {
            EXPECT_EQ(error, AXError::illegalArgument);
        }
    }
    EXPECT_TRUE(subject->sections().empty());  // the getter stays quiet

    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete);
    EXPECT_THROW(subject->getChildren(), AXError);
    EXPECT_THROW(subject->getProxy(), AXError);
}

TEST_F(WindowTest, ListReadersHandBackPlatformObjectsUnwrapped) {
    auto child = fake.accessibility->addElement(10);
    set("AXChildren", AXObject{AXObject::Array{AXObject{child}}});
    set("AXProxy", AXObject{child});
    EXPECT_EQ(subject->getChildren(), AXObject::Array{AXObject{child}});
    EXPECT_EQ(subject->getProxy(), AXObject{child});
}

TEST_F(WindowTest, MadeFromAnElementOnlyWhenItIsAWindow) {
    auto made = Application::Window::fromElement(*wrap(ref));
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, *subject);
    auto button = fake.accessibility->addElement(10);
    fake.accessibility->setAttribute(button, "AXRole", AXObject{"AXButton"});
    EXPECT_EQ(Application::Window::fromElement(*wrap(button)), nullptr);
    EXPECT_EQ(Application::Window::fromElement(*wrap(fake.accessibility->addElement(10))), nullptr);
    fake.terminate(10);
    EXPECT_EQ(Application::Window::fromElement(*wrap(ref)), nullptr);
}

}  // namespace
}  // namespace handwell
