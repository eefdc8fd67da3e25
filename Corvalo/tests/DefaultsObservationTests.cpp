#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/testing/TestSupport.h"

namespace {

using corvalo::DefaultsManager;
using platform::PropertyListValue;

using IntKey = DefaultsManager::Key<std::int64_t>;
using IntDefaultKey = DefaultsManager::KeyWithDefault<std::int64_t>;

class DefaultsObservationTest : public testing::Test {
protected:
    platform::testing::TemporaryDirectory directory;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(directory.path(), "com.corvalo.observed");
    std::shared_ptr<DefaultsManager> store = DefaultsManager::create(defaults);
    std::vector<DefaultsManager::NotificationHandle> handles;
    std::vector<std::string> calls;

    // Records "<label> <value>" for every call.
    DefaultsManager::NotificationHandle observe(const IntKey& key, const std::string& label) {
        handles.push_back(DefaultsManager::registerNotifications(
            key, [this, label](std::optional<std::int64_t> v) {
                calls.push_back(label + " " + (v ? std::to_string(*v) : "absent"));
            }));
        return handles.back();
    }
    DefaultsManager::NotificationHandle observe(const IntDefaultKey& key, const std::string& label) {
        handles.push_back(DefaultsManager::registerNotifications(
            key, [this, label](std::int64_t v) { calls.push_back(label + " " + std::to_string(v)); }));
        return handles.back();
    }

    void TearDown() override {
        for (const auto& handle : handles) {
            DefaultsManager::deregisterNotifications(handle);
        }
    }
};

TEST_F(DefaultsObservationTest, ObserversFollowTheNameAndTheValueType) {
    const IntKey plain("observed");
    const IntDefaultKey withDefault("observed", 5);
    observe(plain, "plain");
    observe(withDefault, "default");
    handles.push_back(DefaultsManager::registerNotifications(
        DefaultsManager::Key<std::string>("observed"),
        [this](std::optional<std::string> v) { calls.push_back("text " + v.value_or("absent")); }));

    store->setValue(1, plain);
    store->setValue(2, withDefault);
    store->removeValue(plain);    // the default's observer is skipped for an absent value
    store->reset(withDefault);    // ... but sees the default that reset writes
    store->setValue(std::string("x"), DefaultsManager::Key<std::string>("observed"));
    store->setValue(3, IntKey("elsewhere"));

    std::vector<std::string> sorted = calls;  // the order among observers is not defined
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"default 1", "default 2", "default 5", "plain 1",
                                                "plain 2", "plain 5", "plain absent", "text x"}));
}

TEST_F(DefaultsObservationTest, RemovedHandlesAreForgottenAndUnknownOnesIgnored) {
    const IntKey key("observed");
    const auto handle = observe(key, "first");
    DefaultsManager::deregisterNotifications(handle);
    DefaultsManager::deregisterNotifications(handle);
    DefaultsManager::deregisterNotifications(DefaultsManager::NotificationHandle{});
    store->setValue(1, key);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DefaultsObservationTest, AWriteNotifiesTheObserversOfItsSnapshot) {
    const IntKey key("snapshot");
    // The removed observer owns state that only its registration keeps alive: a call after its
    // removal must still find it (the sanitizer build would report a dangling callback).
    auto owned = std::make_shared<std::string>("removed");
    std::optional<DefaultsManager::NotificationHandle> removed;
    std::optional<DefaultsManager::NotificationHandle> added;
    handles.push_back(DefaultsManager::registerNotifications(
        key, [this, &removed, &added, key](std::optional<std::int64_t>) {
            calls.push_back("remover");
            if (removed) {
                DefaultsManager::deregisterNotifications(*removed);
                removed.reset();
            }
            if (!added) {
                added = DefaultsManager::registerNotifications(
                    key, [this](std::optional<std::int64_t>) { calls.push_back("added"); });
                handles.push_back(*added);
            }
        }));
    removed = DefaultsManager::registerNotifications(
        key, [this, owned](std::optional<std::int64_t>) { calls.push_back(*owned); });
    owned.reset();

    store->setValue(1, key);
    std::vector<std::string> first = calls;
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"removed", "remover"}));

    calls.clear();
    store->setValue(2, key);
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"added", "remover"}));
}

TEST_F(DefaultsObservationTest, AnObserverWritingItsOwnKeyIsCalledAgainWithin) {
    const IntKey key("nested");
    handles.push_back(DefaultsManager::registerNotifications(
        key, [this, key](std::optional<std::int64_t> v) {
            calls.push_back("enter " + std::to_string(*v));
            if (*v == 1) {
                store->setValue(2, key);
            }
            calls.push_back("leave " + std::to_string(*v));
        }));
    store->setValue(1, key);
    EXPECT_EQ(calls, (std::vector<std::string>{"enter 1", "enter 2", "leave 2", "leave 1"}));
}

TEST_F(DefaultsObservationTest, WillChangeComesOnTheMainQueueForEveryChange) {
    observe(IntKey("direct"), "typed");
    std::vector<bool> onMainThread;
    platform::Cancellable subscription =
        store->objectWillChange().connect([&] { onMainThread.push_back(
            platform::MainExecutor::isMainThread()); });
    platform::MainExecutor::shared().runPending();  // whatever earlier tests left queued
    onMainThread.clear();

    // Past the store: no typed observer, but the will-change signal all the same.
    defaults->set("direct", PropertyListValue(1));
    EXPECT_TRUE(onMainThread.empty()) << "sent later, by the main queue";
    platform::MainExecutor::shared().runPending();
    // (Other domains of the process may announce changes too: count at least one, all on main.)
    EXPECT_GE(onMainThread.size(), 1u);
    EXPECT_EQ(std::count(onMainThread.begin(), onMainThread.end(), false), 0);
    EXPECT_TRUE(calls.empty());
    onMainThread.clear();

    // A write on another thread reaches its observers there, and the signal on the main thread.
    std::thread writer([this] { store->setValue(2, IntKey("direct")); });
    writer.join();
    EXPECT_EQ(calls, std::vector<std::string>{"typed 2"});
    EXPECT_TRUE(onMainThread.empty());
    platform::MainExecutor::shared().runPending();
    EXPECT_GE(onMainThread.size(), 1u);
    EXPECT_EQ(std::count(onMainThread.begin(), onMainThread.end(), false), 0);
}

}  // namespace
