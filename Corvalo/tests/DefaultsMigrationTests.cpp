#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "platform/testing/TestSupport.h"

namespace {

using corvalo::DefaultsManager;
using platform::PropertyListValue;

// The migrations work on the shared store, which the test environment keeps in a temporary
// directory. Each test starts with no registered step and no stored version.
class DefaultsMigrationTest : public testing::Test {
protected:
    void SetUp() override {
        DefaultsManager::clearMigrations();
        DefaultsManager::shared().removeValue(DefaultsManager::versionKey());
    }
    void TearDown() override { DefaultsManager::clearMigrations(); }

    std::optional<PropertyListValue> storedVersion() {
        return DefaultsManager::shared().userDefaults()->object("com.corvalo.defaultsVersion");
    }
    void addStep(std::uint32_t version, std::string label) {
        DefaultsManager::addMigration(version, [this, label] {
            ran.push_back(label + " after " + describe(storedVersion()));
        });
    }
    static std::string describe(const std::optional<PropertyListValue>& version) {
        if (!version) return "none";
        if (const auto number = platform::propertyListCast<std::int64_t>(*version)) {
            return std::to_string(*number);
        }
        return "other";
    }

    std::vector<std::string> ran;
};

TEST_F(DefaultsMigrationTest, AStepRunsOnceInAnEmptyDomain) {
    addStep(0, "zero");
    DefaultsManager::runMigrations();
    DefaultsManager::runMigrations();
    EXPECT_EQ(ran, std::vector<std::string>{"zero after none"});
    EXPECT_EQ(storedVersion(), PropertyListValue(std::int64_t{0}));
}

TEST_F(DefaultsMigrationTest, PendingStepsRunInVersionOrderStoringEachVersion) {
    DefaultsManager::shared().setValue(1, DefaultsManager::versionKey());
    std::vector<std::int64_t> observed;
    const auto handle = DefaultsManager::registerNotifications(
        DefaultsManager::versionKey(), [&](std::int64_t v) { observed.push_back(v); });
    addStep(3, "three");
    addStep(1, "one");  // not above the stored version: never runs
    addStep(2, "two");
    addStep(2, "two again");
    DefaultsManager::runMigrations();
    EXPECT_EQ(ran, (std::vector<std::string>{"two after 1", "two again after 2", "three after 2"}));
    EXPECT_EQ(observed, (std::vector<std::int64_t>{2, 2, 3}));
    EXPECT_EQ(storedVersion(), PropertyListValue(std::int64_t{3}));
    DefaultsManager::deregisterNotifications(handle);
}

TEST_F(DefaultsMigrationTest, AnUnusableStoredVersionCountsAsMinusOne) {
    DefaultsManager::shared().userDefaults()->set("com.corvalo.defaultsVersion",
                                                  PropertyListValue("7"));
    addStep(0, "zero");
    addStep(5, "five");
    DefaultsManager::runMigrations();
    EXPECT_EQ(ran, (std::vector<std::string>{"zero after other", "five after 0"}));
    EXPECT_EQ(storedVersion(), PropertyListValue(std::int64_t{5}));
}

TEST_F(DefaultsMigrationTest, WithoutStepsNothingChanges) {
    DefaultsManager::runMigrations();
    EXPECT_EQ(storedVersion(), std::nullopt);
}

TEST_F(DefaultsMigrationTest, AStepRegisteredByAStepWaitsForTheNextRun) {
    DefaultsManager::addMigration(0, [this] {
        ran.push_back("zero");
        addStep(1, "one");
    });
    DefaultsManager::runMigrations();
    EXPECT_EQ(ran, std::vector<std::string>{"zero"});
    DefaultsManager::runMigrations();
    EXPECT_EQ(ran, (std::vector<std::string>{"zero", "one after 0"}));
}

// Run as a separate process by the test below (skipped otherwise): registers the program's
// step 0 on the domain named in the environment and runs the migrations twice; exits 0 when the
// step ran exactly once.
TEST(DefaultsMigrationHelper, RunsStepZeroInAnotherProcess) {
    const char* directory = std::getenv("CORVALO_MIGRATION_DOMAIN");
    if (directory == nullptr) {
        GTEST_SKIP() << "runs only as the helper of ALaterProcessRunsNothingAgain";
    }
    platform::UserDefaults::setStandard(
        std::make_shared<platform::UserDefaults>(directory, "com.corvalo.tests"));
    int runs = 0;
    DefaultsManager::addMigration(0, [&runs] { ++runs; });
    DefaultsManager::runMigrations();
    DefaultsManager::runMigrations();
    std::_Exit(runs == 1 ? 0 : 1);
}

TEST_F(DefaultsMigrationTest, ALaterProcessRunsNothingAgain) {
    // This process's domain announces the other process's change; wait for it.
    std::mutex mutex;
    std::condition_variable seen;
    bool changed = false;
    const auto domain = DefaultsManager::shared().userDefaults();
    platform::Cancellable watch = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::UserDefaults::didChangeNotification), domain.get(),
        [&](const platform::Notification&) {
            std::lock_guard lock(mutex);
            changed = true;
            seen.notify_all();
        });

    setenv("CORVALO_MIGRATION_DOMAIN", domain->filePath().parent_path().c_str(), 1);
    const auto result = platform::testing::runProcess(
        {std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=DefaultsMigrationHelper.RunsStepZeroInAnotherProcess"});
    unsetenv("CORVALO_MIGRATION_DOMAIN");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(seen.wait_for(lock, std::chrono::seconds(20), [&] { return changed; }));
    }
    EXPECT_EQ(storedVersion(), PropertyListValue(std::int64_t{0}));

    addStep(0, "zero");
    addStep(1, "one");
    DefaultsManager::runMigrations();
    EXPECT_EQ(ran, std::vector<std::string>{"one after 0"});
}

}  // namespace
