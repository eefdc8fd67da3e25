#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "Handwell/Desktop.h"
#include "Quillary/Coordinator.h"
#include "platform/tasks/RunLoop.h"
#include "platform/system/UserDefaults.h"
#include "platform/desktop/fake/FakeDesktop.h"
#include "platform/tasks/ManualExecutor.h"
#include "platform/tasks/Spawn.h"
#include "platform/testing/TestSupport.h"

namespace quillary::testing {

// A fake desktop, a preferences store in a temporary directory, and a main queue the test
// runs by hand.
class ServicesTest : public ::testing::Test {
protected:
    platform::testing::TemporaryDirectory directory;
    platform::FakeDesktop fake;
    std::shared_ptr<handwell::Desktop> desktop =
        std::make_shared<handwell::Desktop>(fake.accessibility, fake.workspace);
    std::shared_ptr<corvalo::DefaultsManager> defaults = corvalo::DefaultsManager::create(
        std::make_shared<platform::UserDefaults>(directory.path(), "com.tessaly.wendor.tests"));
    platform::ManualExecutor mainQueue;

    // What the test's objects left on the main queue as they went (a timed check they
    // cancelled) ends before the queue does.
    ~ServicesTest() override { mainQueue.runUntilIdle(); }

    void TearDown() override {
        // Accessibility deliveries left behind must not reach the next test on this thread.
        platform::RunLoop::current()->runUntilIdle();
    }

    static std::size_t pumpRunLoop() { return platform::RunLoop::current()->runUntilIdle(); }

    // Finishes the coordinator as its owner would, and runs what that posts.
    void finish(const std::shared_ptr<CoordinatorProtocol>& coordinator) {
        platform::spawn(
            [coordinator]() -> platform::Task<void> {
                platform::Task<void> finished = coordinator->finish();
                co_await std::move(finished);
            },
            {.executor = &mainQueue});
        mainQueue.runUntilIdle();
    }

    // This application's bundle, version 1.2 (34), in the temporary directory with the README
    // among its resources, as the main bundle of the desktop. Returns where it is.
    std::filesystem::path installMainBundle(platform::PropertyListValue copyright) {
        const std::filesystem::path bundle = directory.path() / "Quillary.app";
        std::filesystem::create_directories(bundle / "Contents" / "Resources");
        platform::testing::writeFile(bundle / "Contents" / "Resources" / "README.md",
                                     "# Quillary\n");
        fake.bundles->setMainBundle(platform::Bundle{
            .url = bundle,
            .bundleIdentifier = "com.tessaly.wendor.Quillary",
            .infoDictionary = platform::PropertyListDictionary{
                {"CFBundleName", "Quillary"},
                {"CFBundleShortVersionString", "1.2"},
                {"CFBundleVersion", "34"},
                {"NSHumanReadableCopyright", std::move(copyright)}}});
        return bundle;
    }
};

// The lines a block printed on standard output.
template <class Body>
std::vector<std::string> printedLines(Body&& body) {
    ::testing::internal::CaptureStdout();
    body();
    const std::string output = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace quillary::testing
