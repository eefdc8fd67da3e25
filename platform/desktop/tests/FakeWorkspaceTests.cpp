#include "platform/desktop/fake/FakeDesktop.h"

#include <gtest/gtest.h>

namespace {

using platform::ActivationPolicy;
using platform::AXError;
using platform::FakeDesktop;

TEST(FakeDesktop, LaunchAndTerminateKeepWorkspaceAndAccessibilityInStep) {
    FakeDesktop desktop;
    auto files = desktop.launch(10, "com.example.files");
    auto helper = desktop.launch(11, std::nullopt, ActivationPolicy::prohibited);

    auto listed = desktop.workspace->runningApplications();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], files.application);  // launch order, same objects
    EXPECT_EQ(listed[1], helper.application);
    EXPECT_EQ(desktop.workspace->runningApplication(11), helper.application);
    EXPECT_EQ(desktop.workspace->runningApplication(12), nullptr);
    EXPECT_EQ(desktop.accessibility->pid(files.element).value, 10);

    desktop.terminate(10);
    EXPECT_TRUE(files.application->isTerminated());
    EXPECT_EQ(desktop.workspace->runningApplications().size(), 1u);
    EXPECT_EQ(desktop.workspace->runningApplication(10), nullptr);
    EXPECT_EQ(desktop.accessibility->pid(files.element).error, AXError::invalidUIElement);
}

}  // namespace
