#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "Corvalo/DefaultsManager.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/testing/TestSupport.h"

namespace {

using corvalo::DefaultsManager;
using platform::PropertyListDictionary;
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

// The domain changed from outside while the program runs, after its migrations ran at start.
// One left without a version (its file deleted: a reset, or replaced by one that never had the
// steps) is a new domain: the steps run at once, before anyone hears of the change, and it reads
// as after a restart. One with the version keeps what it holds (a setting the user cleared stays
// cleared), and one that cannot be read leaves the values in use as they were: no step runs.
TEST_F(DefaultsMigrationTest, ADomainChangedFromOutsideWithoutAVersionIsMigratedAtOnce) {
    DefaultsManager& store = DefaultsManager::shared();
    const auto domain = store.userDefaults();
    const std::filesystem::path file = domain->filePath();
    const std::filesystem::path beside = file.parent_path() / "replacement";
    // As the program's step 0: a shortcut where none is stored.
    DefaultsManager::addMigration(0, [this, domain] {
        ran.push_back("zero after " + describe(storedVersion()));
        if (!domain->object("shortcut")) domain->set("shortcut", PropertyListValue("default"));
    });
    const auto renameOver = [&](const std::string& bytes) {
        platform::testing::writeFile(beside, bytes);
        std::filesystem::rename(beside, file);
    };
    const auto fileHolding = [](const PropertyListDictionary& values) {
        const platform::Data bytes = platform::serializePropertyList(values);
        return std::string(bytes.begin(), bytes.end());
    };
    const PropertyListValue version0(std::int64_t{0});
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> ran;
        std::optional<PropertyListValue> shortcut;
        std::optional<PropertyListValue> other;
    };
    const Case cases[] = {
        {"deleted", [&] { std::filesystem::remove(file); }, {"zero after none"},
         PropertyListValue("default"), std::nullopt},
        {"a file without a version",
         [&] { renameOver(fileHolding({{"other", 1}})); }, {"zero after none"},
         PropertyListValue("default"), PropertyListValue(1)},
        {"a file of the version with the shortcut cleared",
         [&] { renameOver(fileHolding({{"com.corvalo.defaultsVersion", version0}, {"other", 1}})); },
         {}, std::nullopt, PropertyListValue(1)},
        {"a file that cannot be read", [&] { renameOver("garbage"); }, {},
         PropertyListValue("chosen"), std::nullopt},
    };
    DefaultsManager::runMigrations();  // the program's start
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The domain as the program left it: migrated, with a shortcut of the user's.
        testing::internal::CaptureStdout();
        domain->set("shortcut", PropertyListValue("chosen"));
        domain->remove("other");
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(storedVersion(), version0);
        platform::MainExecutor::shared().runPending();
        ran.clear();
        bool heard = false;
        platform::Cancellable listening = store.objectWillChange().connect([&] { heard = true; });

        testing::internal::CaptureStdout();
        c.change();
        const bool changed = platform::testing::pollUntil(
            [&] {
                platform::MainExecutor::shared().runPending();
                return heard;
            },
            std::chrono::seconds(20));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(changed) << "the change was not announced";
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(storedVersion(), version0);
        EXPECT_EQ(domain->object("shortcut"), c.shortcut);
        EXPECT_EQ(domain->object("other"), c.other);
    }
    // The next tests find a file that can be read, and no copy.
    testing::internal::CaptureStdout();
    domain->remove("shortcut");
    domain->remove("other");
    testing::internal::GetCapturedStdout();
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged")) {
            std::filesystem::remove(entry.path());
        }
    }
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
