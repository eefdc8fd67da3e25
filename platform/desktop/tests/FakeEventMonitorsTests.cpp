#include "platform/desktop/fake/FakeEventMonitors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Event;
using platform::EventType;
using platform::FakeEventMonitors;
using platform::EventMasks::flagsChanged;
using platform::EventMasks::keyDown;
using platform::EventMasks::mouseMoved;
using Target = FakeEventMonitors::Target;

TEST(FakeEventMonitors, RoutesByTargetAndMaskAndChainsLocalMonitors) {
    FakeEventMonitors monitors;
    std::vector<std::string> seen;
    (void)monitors.addGlobalMonitor(keyDown | flagsChanged, [&](const Event& e) {
        seen.push_back("global " + std::to_string(e.keyCode));
    });
    (void)monitors.addLocalMonitor(keyDown, [&](const Event& e) -> std::optional<Event> {
        seen.push_back("local1 " + std::to_string(e.keyCode));
        Event changed = e;
        changed.keyCode = 2;
        return changed;
    });
    (void)monitors.addLocalMonitor(keyDown, [&](const Event& e) -> std::optional<Event> {
        seen.push_back("local2 " + std::to_string(e.keyCode));
        return std::nullopt;
    });
    (void)monitors.addLocalMonitor(keyDown, [&](const Event&) -> std::optional<Event> {
        seen.push_back("local3");
        return std::nullopt;
    });

    EXPECT_TRUE(
        monitors.post(Event{.type = EventType::keyDown, .keyCode = 1}, Target::otherApplication));
    EXPECT_FALSE(
        monitors.post(Event{.type = EventType::keyDown, .keyCode = 1}, Target::thisApplication));
    monitors.post(Event{.type = EventType::keyUp, .keyCode = 7}, Target::otherApplication);

    EXPECT_EQ(seen, (std::vector<std::string>{"global 1", "local1 1", "local2 2"}));
}

TEST(FakeEventMonitors, RemovalInsideAHandlerStopsLaterMonitorsAndFailuresGiveNoToken) {
    FakeEventMonitors monitors;
    int calls = 0;
    std::optional<platform::EventMonitorToken> second;
    auto first = monitors.addGlobalMonitor(mouseMoved, [&](const Event&) {
        ++calls;
        monitors.removeMonitor(*second);
    });
    second = monitors.addGlobalMonitor(mouseMoved, [&](const Event&) { ++calls; });
    monitors.movePointer({3, 4});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(monitors.location(), (platform::CGPoint{3, 4}));
    EXPECT_EQ(monitors.installedCount(), 1u);

    monitors.failInstallations(1);
    EXPECT_FALSE(monitors.addLocalMonitor(mouseMoved, [](const Event& e) { return e; }));
    EXPECT_TRUE(monitors.addLocalMonitor(mouseMoved, [](const Event& e) { return e; }));
    monitors.removeMonitor(*first);
    monitors.removeMonitor(*first);
    EXPECT_EQ(monitors.installedCount(), 1u);
}

}  // namespace
