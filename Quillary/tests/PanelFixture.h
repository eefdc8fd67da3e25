#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Quillary/ListWindowViewModel.h"
#include "Quillary/RootCoordinator.h"
#include "platform/tasks/Spawn.h"

namespace quillary::testing {

// A desktop with this application, a file viewer and ordinary applications, trusted for
// accessibility.
class PanelTest : public ServicesTest {
protected:
    static constexpr pid_t selfPid = 1;
    static constexpr pid_t viewerPid = 2;

    void SetUp() override {
        self = fake.workspace->launch(platform::FakeApplicationDescription{
            .pid = selfPid,
            .bundleIdentifier = "com.tessaly.wendor.Quillary",
            .localizedName = "Quillary",
            .activationPolicy = platform::ActivationPolicy::accessory});
        fake.workspace->setCurrentApplication(self);
        fake.accessibility->setTrusted(true);
    }

    // An ordinary application directly in /Applications.
    platform::FakeDesktop::Launched launchApp(pid_t pid, const std::string& identifier,
                                              const std::string& name) {
        return fake.launch(
            platform::FakeApplicationDescription{.pid = pid,
                                                 .bundleIdentifier = identifier,
                                                 .localizedName = name,
                                                 .bundleURL = "/Applications/" + name + ".app"},
            platform::PropertyListDictionary{{"CFBundleName", name}});
    }
    platform::FakeDesktop::Launched launchViewer() {
        return fake.launch(platform::FakeApplicationDescription{
            .pid = viewerPid,
            .bundleIdentifier = "com.apple.finder",
            .localizedName = "Finder",
            .bundleURL = "/System/Library/CoreServices/Finder.app"});
    }
    std::shared_ptr<AppsMonitor> makeMonitor() {
        return AppsMonitor::make(fake.workspace, fake.bundles, desktop, defaults);
    }
    // The root coordinator on the fake desktop, with the given toolkit.
    std::shared_ptr<RootCoordinator> makeRootWith(std::shared_ptr<UserInterface> userInterface) {
        return watchRoot(RootCoordinator::make({.desktop = fake.services(),
                                                .defaults = defaults,
                                                .mainExecutor = mainQueue,
                                                .userInterface = std::move(userInterface)}));
    }
    // Makes sure that a root made on this test's main queue has gone by the end of the test
    // (see ~PanelTest).
    const std::shared_ptr<RootCoordinator>& watchRoot(const std::shared_ptr<RootCoordinator>& root) {
        madeRoots_.push_back(root);
        return root;
    }
    // Lets go of the root the way it lets go of a finished child first: children hold their
    // parent until it drops them, and the root keeps its about and settings coordinators
    // besides the list of its children. Whatever its parts leave on the main queue then runs.
    void dropRoot(std::shared_ptr<RootCoordinator>& root) {
        if (!root) return;
        for (const std::shared_ptr<CoordinatorProtocol>& child :
             std::vector(root->childCoordinators)) {
            platform::spawn(root->childDidFinish(child), {.executor = &mainQueue});
        }
        mainQueue.runUntilIdle();
        root.reset();
        mainQueue.runUntilIdle();
    }
    // Control, Option and Shift pressed in turn in another application, as the desktop
    // reports them.
    void pressChordElsewhere() {
        namespace flag = platform::ModifierFlag;
        namespace key = platform::KeyCodes;
        platform::ModifierFlags held = 0;
        for (auto [code, bit] : {std::pair{key::control, flag::control},
                                 std::pair{key::option, flag::option},
                                 std::pair{key::shift, flag::shift}}) {
            held |= bit;
            fake.events->post(platform::Event{.type = platform::EventType::flagsChanged,
                                              .keyCode = code,
                                              .modifierFlags = held},
                              platform::FakeEventMonitors::Target::otherApplication);
        }
    }

    // The titles of the listed windows, or the error's text.
    static std::vector<std::string> listed(const ListWindowViewModel::State& state) {
        if (const auto* error = std::get_if<InteractionController::Error>(&state)) {
            return {error->description()};
        }
        std::vector<std::string> titles;
        for (const auto& window : std::get<ListWindowViewModel::Windows>(state).windows) {
            titles.push_back(window->getTitle());
        }
        return titles;
    }
    // The accessibility calls that changed something, as "operation name" in order.
    std::vector<std::string> actions() const {
        std::vector<std::string> result;
        for (const auto& call : fake.accessibility->calls()) {
            if (call.operation == platform::FakeAXOperation::setAttributeValue) {
                result.push_back("set " + call.name);
            } else if (call.operation == platform::FakeAXOperation::performAction) {
                result.push_back("perform " + call.name);
            }
        }
        return result;
    }
    static std::string selected(const ListWindowViewModel::State& state) {
        const auto& windows = std::get<ListWindowViewModel::Windows>(state);
        return windows.selectedApp ? windows.selectedApp->localizedName().value_or("?") : "none";
    }

    std::shared_ptr<platform::FakeRunningApplication> self;

    // Runs after the derived fixture's members have gone, before the main queue goes: a root
    // still alive here would go on to use the queue after it.
    ~PanelTest() override {
        for (const std::weak_ptr<RootCoordinator>& root : madeRoots_) {
            EXPECT_TRUE(root.expired())
                << "a root coordinator outlives its test, and with it the tasks it runs on the "
                   "test's main queue";
        }
    }

private:
    std::vector<std::weak_ptr<RootCoordinator>> madeRoots_;
};

}  // namespace quillary::testing
