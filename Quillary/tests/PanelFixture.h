#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Quillary/ListWindowViewModel.h"
#include "Quillary/RootCoordinator.h"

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
        return RootCoordinator::make({.desktop = fake.services(),
                                      .defaults = defaults,
                                      .mainExecutor = mainQueue,
                                      .userInterface = std::move(userInterface)});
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
};

}  // namespace quillary::testing
