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

namespace {

using platform::FakeWorkspace;
using platform::RunningApplication;

TEST(FakeWorkspace, AnnouncesLaunchesTerminationsAndFrontmostChanges) {
    FakeWorkspace workspace;
    std::vector<std::string> seen;
    auto name = [](const std::shared_ptr<RunningApplication>& app) {
        return app ? app->bundleIdentifier().value_or("?") : std::string("none");
    };
    auto launches =
        workspace.observeLaunches([&](const auto& app) { seen.push_back("launch " + name(app)); });
    auto terminations = workspace.observeTerminations([&](const auto& app) {
        seen.push_back("end " + name(app) + (app->isTerminated() ? " terminated" : ""));
    });
    auto first = workspace.launch(10, "com.example.first");
    workspace.setFrontmostApplication(first);

    // The current value at once, then changes only.
    auto frontmost = workspace.observeFrontmostApplication(
        [&](const auto& app) { seen.push_back("front " + name(app)); });
    workspace.setFrontmostApplication(first);
    workspace.terminate(10);
    frontmost.cancel();
    workspace.setFrontmostApplication(workspace.launch(11, "com.example.second"));

    EXPECT_EQ(seen, (std::vector<std::string>{"launch com.example.first", "front com.example.first",
                                              "end com.example.first terminated", "front none",
                                              "launch com.example.second"}));
}

}  // namespace
