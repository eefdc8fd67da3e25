#include <gtest/gtest.h>

#include "Fixture.h"
#include "Quillary/ActivationController.h"
#include "Quillary/ActivationPolicy.h"
#include "Quillary/Preferences.h"
#include "Quillary/fake/FakeWindow.h"

namespace quillary {
namespace {

using platform::ActivationPolicy;
using Lines = std::vector<std::string>;

class ActivationControllerTest : public testing::ServicesTest {
protected:
    void SetUp() override { fake.activation->setActivationPolicy(ActivationPolicy::accessory); }

    ActivationController controller{fake.activation, defaults, mainQueue};
    std::shared_ptr<FakeWindow> about = std::make_shared<FakeWindow>("About");
};

TEST_F(ActivationControllerTest, ANewWindowTurnsRegularAndActivatesAfterItIsInFront) {
    Lines lines = testing::printedLines([&] { controller.bringToFront(about); });
    EXPECT_EQ(lines, (Lines{"[Activation] bringToFront: About (open: 0)",
                            "[Activation] setting policy .accessory -> .regular"}));
    EXPECT_EQ(fake.activation->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(about->orderFrontCount, 1);
    EXPECT_EQ(fake.activation->activateCount, 0);

    lines = testing::printedLines([&] { mainQueue.runUntilIdle(); });
    EXPECT_EQ(lines, Lines{"[Activation] isActive after activate(): true"});
    EXPECT_EQ(fake.activation->activateCount, 1);

    // The same window again: counted as open, activated at once, nothing deferred.
    lines = testing::printedLines([&] { controller.bringToFront(about); });
    EXPECT_EQ(lines, Lines{"[Activation] bringToFront: About (open: 1)"});
    EXPECT_EQ(fake.activation->activateCount, 2);
    EXPECT_EQ(about->orderFrontCount, 2);
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

TEST_F(ActivationControllerTest, DeclinedActivationIsOnlyTraced) {
    fake.activation->activationDeclined = true;
    controller.bringToFront(about);
    auto lines = testing::printedLines([&] { mainQueue.runUntilIdle(); });
    EXPECT_EQ(lines, Lines{"[Activation] isActive after activate(): false"});
}

TEST_F(ActivationControllerTest, WithoutOpenWindowsTheStoredPolicyApplies) {
    controller.bringToFront(about);
    controller.openWindows.erase(about.get());
    auto lines = testing::printedLines([&] {
        controller.updatePolicy();
        controller.updatePolicy();
    });
    EXPECT_EQ(lines, Lines{"[Activation] setting policy .regular -> .accessory"});

    defaults->setValue(ActivationPolicy::regular, preferences::activationPolicy());
    lines = testing::printedLines([&] {
        controller.updatePolicy();
        controller.bringToFront(about);
        controller.openWindows.clear();
        controller.updatePolicy();
    });
    EXPECT_EQ(lines, (Lines{"[Activation] setting policy .accessory -> .regular",
                            "[Activation] bringToFront: About (open: 0)"}));
}

TEST_F(ActivationControllerTest, AnUnnamedStoredPolicyIsPassedOnAndNamedAsUnknown) {
    fake.activation->setActivationPolicy(ActivationPolicy::regular);
    defaults->userDefaults()->set("tessaly.wendor.activationPolicy",
                                  platform::PropertyListValue(7));
    auto lines = testing::printedLines([&] { controller.updatePolicy(); });
    EXPECT_EQ(lines, Lines{"[Activation] setting policy .regular -> unknown - update "
                           "13:Quillary/ActivationPolicy"});
    EXPECT_EQ(debugDescription(ActivationPolicy::prohibited), ".prohibited");
}

}  // namespace
}  // namespace quillary
