#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>
#include <cstdio>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>

#include "platform/formats/PropertyListSerialization.h"
#include "platform/system/UserDefaults.h"
#include "platform/testing/HostilePropertyLists.h"
#include "platform/testing/TestSupport.h"
#include "platform/testing/UnreadableReplacements.h"

namespace {

using platform::Data;
using platform::Notification;
using platform::NotificationCenter;
using platform::PropertyListDictionary;
using platform::PropertyListValue;
using platform::UserDefaults;
using platform::testing::TemporaryDirectory;

// Counts the change notifications of one domain and lets a test wait for the next one.
class ChangeCounter {
public:
    ChangeCounter(NotificationCenter& center, const UserDefaults& domain)
        : observation_(center.addObserver(std::string(UserDefaults::didChangeNotification),
                                          &domain, [this](const Notification&) {
                                              std::lock_guard lock(mutex_);
                                              ++count_;
                                              changed_.notify_all();
                                          })) {}

    int count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Whether the count reached `target` within a generous bound (a failure, not a pace).
    bool waitFor(int target) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ >= target; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    platform::Cancellable observation_;
};

PropertyListValue parseFile(const std::filesystem::path& path) {
    return platform::parsePropertyList(Data::fromString(platform::testing::readFile(path)));
}

TEST(UserDefaults, StoresEachChangeInAPrivateBinaryFileAndAnnouncesIt) {
    TemporaryDirectory directory;
    NotificationCenter center;
    UserDefaults defaults(directory.path() / "config", "com.example.app", center);
    int observed = 0;
    // The announcement comes after the domain's lock is released: reading inside is safe.
    platform::Cancellable reader = center.addObserver(
        std::string(UserDefaults::didChangeNotification), &defaults,
        [&](const Notification&) { observed += defaults.object("count") ? 1 : 100; });

    defaults.set("count", 3);
    defaults.set("name", PropertyListValue("quill"));
    defaults.remove("name");
    EXPECT_EQ(observed, 3);

    const auto file = directory.path() / "config" / "com.example.app.plist";
    EXPECT_EQ(defaults.filePath(), file);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(parseFile(file), PropertyListValue(PropertyListDictionary{{"count", 3}}));

    UserDefaults reopened(directory.path() / "config", "com.example.app", center);
    EXPECT_EQ(reopened.object("count"), PropertyListValue(3));
    EXPECT_EQ(reopened.object("name"), std::nullopt);

    const auto result =
        platform::testing::runPython(platform::testing::pythonPlistDump, {file.string()});
    EXPECT_EQ(result.output, "{\"count\":3}\n");
}

TEST(UserDefaults, RefusesAValueTheFileCannotHoldAndChangesNothing) {
    TemporaryDirectory directory;
    NotificationCenter center;
    UserDefaults defaults(directory.path(), "domain", center);
    ChangeCounter changes(center, defaults);
    defaults.set("kept", 1);
    EXPECT_THROW(defaults.set("bad", PropertyListValue(std::string("\xff"))),
                 platform::PropertyListError);
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (PropertyListDictionary{{"kept", 1}}));
    EXPECT_EQ(parseFile(defaults.filePath()), PropertyListValue(PropertyListDictionary{{"kept", 1}}));
    EXPECT_EQ(changes.count(), 1);
}

TEST(UserDefaults, ADamagedFileReadsAsEmptyAndIsKeptAsideBeforeTheFirstWrite) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        std::string problem;
    };
    const Case cases[] = {
        {"garbage",
         [](const auto& file) { platform::testing::writeFile(file, "secret garbage"); },
         "The data is not a valid property list."},
        {"no dictionary",
         [](const auto& file) {
             const Data bytes = platform::serializePropertyList(PropertyListValue("secret"));
             platform::testing::writeFile(file, std::string(bytes.begin(), bytes.end()));
         },
         "The property list does not hold a dictionary."},
        {"oversized",
         [](const auto& file) {
             platform::testing::writeFile(file, "x");
             std::filesystem::resize_file(file, UserDefaults::maximumFileSize + 1);
         },
         "larger than 4194304 bytes"},
    };
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        const auto file = directory.path() / "domain.plist";
        c.damage(file);
        const std::string damaged = platform::testing::readFile(file);

        testing::internal::CaptureStdout();
        NotificationCenter center;
        UserDefaults defaults(directory.path(), "domain", center);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Preferences file " + file.string() + " cannot be read (" + c.problem +
                      "); reading defaults instead. It will be kept as domain.plist.damaged.\n")
            << c.what;
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty()) << c.what;
        EXPECT_EQ(defaults.object("anything"), std::nullopt);
        EXPECT_EQ(platform::testing::readFile(file), damaged) << "a read must not touch it";

        defaults.set("fresh", true);
        EXPECT_EQ(platform::testing::readFile(directory.path() / "domain.plist.damaged"), damaged)
            << c.what;
        EXPECT_EQ(parseFile(file), PropertyListValue(PropertyListDictionary{{"fresh", true}}));
    }
}

TEST(UserDefaults, SeesChangesMadeFromOutsideAndAnnouncesThem) {
    TemporaryDirectory directory;
    NotificationCenter center;
    UserDefaults watching(directory.path(), "shared", center);
    ChangeCounter changes(center, watching);
    {
        NotificationCenter otherCenter;
        UserDefaults outside(directory.path(), "shared", otherCenter);
        outside.set("fromOutside", 7);
    }
    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_EQ(watching.object("fromOutside"), PropertyListValue(7));

    std::filesystem::remove(watching.filePath());
    ASSERT_TRUE(changes.waitFor(2));
    EXPECT_TRUE(watching.dictionaryRepresentation().empty());
}

// Run as a separate process by the test below (skipped otherwise): writes one value into the
// domain "shared" of the directory named in the environment.
TEST(UserDefaultsHelper, WritesForAnotherProcess) {
    const char* directory = std::getenv("PLATFORM_DEFAULTS_WRITER_DIRECTORY");
    if (directory == nullptr) {
        GTEST_SKIP() << "runs only as the helper of AnotherProcessReadsWhatOneProcessWrote";
    }
    NotificationCenter center;
    UserDefaults writer(directory, "shared", center);
    writer.set("fromOtherProcess", PropertyListValue("hello"));
}

TEST(UserDefaults, AnotherProcessReadsWhatOneProcessWrote) {
    TemporaryDirectory directory;
    NotificationCenter center;
    UserDefaults watching(directory.path(), "shared", center);
    ChangeCounter changes(center, watching);

    setenv("PLATFORM_DEFAULTS_WRITER_DIRECTORY", directory.path().c_str(), 1);
    const auto result = platform::testing::runProcess(
        {platform::testing::selfExecutable(),
         "--gtest_filter=UserDefaultsHelper.WritesForAnotherProcess"});
    unsetenv("PLATFORM_DEFAULTS_WRITER_DIRECTORY");
    ASSERT_EQ(result.exitCode, 0) << result.output;

    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_EQ(watching.object("fromOtherProcess"), PropertyListValue("hello"));
    UserDefaults fresh(directory.path(), "shared", center);
    EXPECT_EQ(fresh.object("fromOtherProcess"), PropertyListValue("hello"));
}

TEST(UserDefaults, AWriterKilledAtAnyMomentLeavesAFileThatParses) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "loop.plist";
    // The writer is a forked child, which may use the library only when forked from one thread.
    // In a process that already runs other threads, the test runs again in a fresh one.
    if (platform::testing::threadCount() != 1) {
        ASSERT_EQ(std::getenv("PLATFORM_DEFAULTS_FRESH_PROCESS"), nullptr)
            << "a fresh process should have one thread";
        setenv("PLATFORM_DEFAULTS_FRESH_PROCESS", "1", 1);
        const auto result = platform::testing::runProcess(
            {platform::testing::selfExecutable(),
             "--gtest_filter=UserDefaults.AWriterKilledAtAnyMomentLeavesAFileThatParses"});
        unsetenv("PLATFORM_DEFAULTS_FRESH_PROCESS");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return;
    }
    for (int round = 0; round < 15; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            NotificationCenter childCenter;
            UserDefaults writer(directory.path(), "loop", childCenter);
            for (std::int64_t i = 0;; ++i) {
                writer.set("counter", i);
                writer.set("padding", PropertyListValue(std::string(static_cast<std::size_t>(
                                                                        (i * 37) % 20000),
                                                                    'x')));
                if (i == 0 && write(ready[1], "r", 1) != 1) {
                    _exit(1);
                }
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // Spread the kills over the writes of the loop; the outcome must not depend on when.
        usleep(static_cast<useconds_t>((round * 613) % 3000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        PropertyListValue value;
        ASSERT_NO_THROW(value = parseFile(file)) << "round " << round;
        ASSERT_NE(value.dictionary(), nullptr);
        EXPECT_TRUE(value.dictionary()->contains("counter"));
    }
    // A temporary file of a killed write is removed when the domain is made again; a file of
    // the user's that merely looks alike stays.
    platform::testing::writeFile(directory.path() / ".loop.plist.backup", "mine");
    NotificationCenter center;
    UserDefaults again(directory.path(), "loop", center);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".loop.plist.backup", "loop.plist"}));
}

// Run as a separate process by the test below (skipped otherwise): makes the domain "domain" of
// the directory named in the environment, stores "fresh" and prints the keys it then holds.
TEST(UserDefaultsHelper, ReadsAndWritesForAnotherProcess) {
    const char* directory = std::getenv("PLATFORM_DEFAULTS_PROBE_DIRECTORY");
    if (directory == nullptr) {
        GTEST_SKIP() << "runs only as the helper of HostileFilesCostOnlyWhatTheyDamage";
    }
    NotificationCenter center;
    UserDefaults domain(directory, "domain", center);
    domain.set("fresh", true);
    std::string keys;
    const PropertyListDictionary held = domain.dictionaryRepresentation();
    for (const auto& key : held.keys()) keys += key + ",";
    std::printf("keys: %s\n", keys.c_str());
}

TEST(UserDefaults, HostileFilesCostOnlyWhatTheyDamage) {
    struct Case {
        std::string what;
        // Puts the file (or whatever else) at the path; returns its original bytes.
        std::function<std::string(const std::filesystem::path&)> place;
        std::string keys;       // what a fresh process holds after storing "fresh"
        bool keptAside;         // whether the original is kept as domain.plist.damaged
    };
    std::vector<Case> cases;
    for (const auto& list : platform::testing::hostilePropertyLists()) {
        cases.push_back({list.what,
                         [bytes = list.bytes](const auto& file) {
                             platform::testing::writeFile(file, bytes);
                             return bytes;
                         },
                         list.otherSurvives ? "good,other,fresh," : "good,fresh,",
                         !list.otherSurvives});
    }
    cases.push_back({"a FIFO",
                     [](const auto& file) {
                         EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
                         return std::string();
                     },
                     "fresh,", true});
    cases.push_back({"a symbolic link to the real file",
                     [](const auto& file) {
                         const auto real = file.parent_path() / "elsewhere" / "real.plist";
                         std::filesystem::create_directory(real.parent_path());
                         const Data bytes = platform::serializePropertyList(
                             PropertyListDictionary{{"good", "kept"}});
                         platform::testing::writeFile(real, std::string(bytes.begin(), bytes.end()));
                         std::filesystem::create_symlink("elsewhere/real.plist", file);
                         return std::string(bytes.begin(), bytes.end());
                     },
                     "good,fresh,", false});
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        const auto file = directory.path() / "domain.plist";
        const std::string original = c.place(file);
        setenv("PLATFORM_DEFAULTS_PROBE_DIRECTORY", directory.path().c_str(), 1);
        const auto result = platform::testing::runProcess(
            {"timeout", "-s", "KILL", "60", platform::testing::selfExecutable(),
             "--gtest_filter=UserDefaultsHelper.ReadsAndWritesForAnotherProcess"});
        unsetenv("PLATFORM_DEFAULTS_PROBE_DIRECTORY");
        ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.output;
        EXPECT_NE(result.output.find("keys: " + c.keys + "\n"), std::string::npos)
            << c.what << ": " << result.output;
        // The file written holds what the process held, and the original is kept aside.
        const PropertyListValue written = parseFile(file);
        EXPECT_TRUE(written.dictionary()->contains("fresh")) << c.what;
        const auto aside = directory.path() / "domain.plist.damaged";
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(aside)), c.keptAside)
            << c.what;
        if (c.keptAside && !original.empty()) {
            EXPECT_EQ(platform::testing::readFile(aside), original) << c.what;
        }
    }
    {
        // A symbolic link stays one, and the file it leads to was replaced.
        TemporaryDirectory directory;
        const auto file = directory.path() / "domain.plist";
        cases.back().place(file);
        NotificationCenter center;
        UserDefaults domain(directory.path(), "domain", center);
        domain.set("fresh", true);
        EXPECT_TRUE(std::filesystem::is_symlink(file));
        EXPECT_EQ(parseFile(directory.path() / "elsewhere" / "real.plist"),
                  PropertyListValue(PropertyListDictionary{{"good", "kept"}, {"fresh", true}}));
    }
}

TEST(UserDefaults, EachDamagedCopyIsKept) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "domain.plist";
    NotificationCenter center;
    for (const char* damage : {"first damage", "second damage", "third damage"}) {
        platform::testing::writeFile(file, damage);
        testing::internal::CaptureStdout();
        UserDefaults domain(directory.path(), "domain", center);
        domain.set("fresh", true);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(platform::testing::readFile(directory.path() / "domain.plist.damaged"), "first damage");
    EXPECT_EQ(platform::testing::readFile(directory.path() / "domain.plist.damaged-2"),
              "second damage");
    EXPECT_EQ(platform::testing::readFile(directory.path() / "domain.plist.damaged-3"),
              "third damage");
}

// The console names the copy a write will make, whatever copies earlier damage left, and says
// so again should another copy take that name before the write.
TEST(UserDefaults, TheConsoleNamesTheCopyThatIsMade) {
    struct Case {
        const char* what;
        std::vector<std::string> earlierCopies;
        std::string copy;
    };
    const Case cases[] = {
        {"no earlier copy", {}, "domain.plist.damaged"},
        {"one earlier copy", {"domain.plist.damaged"}, "domain.plist.damaged-2"},
        {"two earlier copies", {"domain.plist.damaged", "domain.plist.damaged-2"},
         "domain.plist.damaged-3"},
        {"a gap left by a removed copy", {"domain.plist.damaged-2"}, "domain.plist.damaged"},
    };
    for (const Case& c : cases) {
        TemporaryDirectory directory;
        const auto file = directory.path() / "domain.plist";
        for (const std::string& copy : c.earlierCopies) {
            platform::testing::writeFile(directory.path() / copy, "earlier " + copy);
        }
        platform::testing::writeFile(file, "garbage");
        NotificationCenter center;
        testing::internal::CaptureStdout();
        UserDefaults domain(directory.path(), "domain", center);
        const std::string read = testing::internal::GetCapturedStdout();
        EXPECT_NE(read.find("It will be kept as " + c.copy + ".\n"), std::string::npos)
            << c.what << ": " << read;
        testing::internal::CaptureStdout();
        domain.set("fresh", true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        EXPECT_EQ(platform::testing::readFile(directory.path() / c.copy), "garbage") << c.what;
        for (const std::string& copy : c.earlierCopies) {
            EXPECT_EQ(platform::testing::readFile(directory.path() / copy), "earlier " + copy)
                << c.what;
        }
    }
    {
        // Another program made the promised copy meanwhile: the line names the one made.
        TemporaryDirectory directory;
        const auto file = directory.path() / "domain.plist";
        platform::testing::writeFile(file, "garbage");
        NotificationCenter center;
        testing::internal::CaptureStdout();
        UserDefaults domain(directory.path(), "domain", center);
        testing::internal::GetCapturedStdout();
        platform::testing::writeFile(directory.path() / "domain.plist.damaged", "someone else's");
        testing::internal::CaptureStdout();
        domain.set("fresh", true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Preferences file " + file.string() + " was kept as domain.plist.damaged-2.\n");
        EXPECT_EQ(platform::testing::readFile(directory.path() / "domain.plist.damaged-2"),
                  "garbage");
    }
}

// A readable file whose setting its reader cannot use is kept, once for each such value,
// before a write replaces it; the other settings stay in the file, and the unreadable one is
// left out of it (the copy holds it), so that the next run finds nothing to keep.
TEST(UserDefaults, ASettingThatCannotBeReadIsKeptBeforeTheFileIsWritten) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "domain.plist";
    const Data original = platform::serializePropertyList(
        PropertyListDictionary{{"favorites", 42}, {"other", "kept"}});
    platform::testing::writeFile(file, std::string(original.begin(), original.end()));
    NotificationCenter center;
    UserDefaults domain(directory.path(), "domain", center);
    const auto copy = directory.path() / "domain.plist.damaged";

    testing::internal::CaptureStdout();
    domain.settingCannotBeRead("favorites");
    domain.settingCannotBeRead("favorites");  // each read asks again
    domain.settingCannotBeRead("absent");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Preferences file " + file.string() +
                  ": the setting \"favorites\" cannot be read and counts as unset. The file "
                  "will be kept as domain.plist.damaged before it is written again.\n");
    EXPECT_FALSE(std::filesystem::exists(copy)) << "a read must not touch the file";

    domain.set("other", "changed");
    EXPECT_EQ(platform::testing::readFile(copy), std::string(original.begin(), original.end()));
    EXPECT_EQ(parseFile(file), PropertyListValue(PropertyListDictionary{{"other", "changed"}}));
    EXPECT_EQ(domain.object("favorites"), std::nullopt);

    // The value is kept now: neither a later read nor a later write makes another copy.
    testing::internal::CaptureStdout();
    domain.settingCannotBeRead("favorites");
    domain.set("other", "again");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "domain.plist.damaged-2"));

    // Another unreadable value is kept anew; one written over before the write stays.
    domain.set("favorites", "forty-three");
    domain.set("shortcut", "???");
    const std::string written = platform::testing::readFile(file);
    testing::internal::CaptureStdout();
    domain.settingCannotBeRead("favorites");
    domain.settingCannotBeRead("shortcut");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("kept as domain.plist.damaged-2 "),
              std::string::npos);
    domain.set("shortcut", "readable now");
    EXPECT_EQ(platform::testing::readFile(directory.path() / "domain.plist.damaged-2"), written);
    EXPECT_EQ(parseFile(file), PropertyListValue(PropertyListDictionary{
                                   {"other", "again"}, {"shortcut", "readable now"}}));
}

// Run as a separate process by the test below (skipped otherwise): a run of a program whose
// reader cannot use the setting "favorites" and which stores "runs" (how many runs there were).
TEST(UserDefaultsHelper, ReadsAnUnreadableSettingAndWrites) {
    const char* directory = std::getenv("PLATFORM_DEFAULTS_PROBE_DIRECTORY");
    if (directory == nullptr) {
        GTEST_SKIP() << "runs only as the helper of AnUnreadableSettingIsKeptAsideOnceOverRuns";
    }
    NotificationCenter center;
    UserDefaults domain(directory, "domain", center);
    const std::optional<PropertyListValue> favorites = domain.object("favorites");
    if (favorites && !favorites->array()) domain.settingCannotBeRead("favorites");
    const std::optional<PropertyListValue> runs = domain.object("runs");
    const std::int64_t done =
        runs && runs->integer() ? runs->integer()->signedValue().value_or(0) : 0;
    domain.set("runs", done + 1);
}

// Five runs of a program, each reading a setting of the wrong type and writing another: the
// first keeps the file aside once and says so; the later ones find a clean file, say nothing
// and keep nothing. With every copy name up to 999 taken, as repeated copies left them, the
// copy takes the next one and the write is made.
TEST(UserDefaults, AnUnreadableSettingIsKeptAsideOnceOverRuns) {
    for (const int earlierCopies : {0, 999}) {
        SCOPED_TRACE(earlierCopies);
        TemporaryDirectory directory;
        const auto file = directory.path() / "domain.plist";
        const Data original = platform::serializePropertyList(
            PropertyListDictionary{{"favorites", 42}, {"other", "kept"}});
        platform::testing::writeFile(file, std::string(original.begin(), original.end()));
        for (int copy = 1; copy <= earlierCopies; ++copy) {
            platform::testing::writeFile(
                directory.path() /
                    ("domain.plist.damaged" + (copy == 1 ? "" : "-" + std::to_string(copy))),
                "earlier");
        }
        const std::string copy =
            earlierCopies == 0 ? "domain.plist.damaged" : "domain.plist.damaged-1000";
        setenv("PLATFORM_DEFAULTS_PROBE_DIRECTORY", directory.path().c_str(), 1);
        for (int run = 1; run <= 5; ++run) {
            SCOPED_TRACE(run);
            const auto result = platform::testing::runProcess(
                {"timeout", "-s", "KILL", "60", platform::testing::selfExecutable(),
                 "--gtest_filter=UserDefaultsHelper.ReadsAnUnreadableSettingAndWrites"});
            ASSERT_EQ(result.exitCode, 0) << result.output;
            const bool told = result.output.find("Preferences file") != std::string::npos;
            EXPECT_EQ(told, run == 1) << result.output;
            if (run == 1) {
                EXPECT_NE(result.output.find("will be kept as " + copy + " before"),
                          std::string::npos)
                    << result.output;
            }
            EXPECT_EQ(result.output.find("Could not"), std::string::npos) << result.output;
            EXPECT_EQ(parseFile(file),
                      PropertyListValue(PropertyListDictionary{{"other", "kept"}, {"runs", run}}));
            std::size_t copies = 0;
            for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
                if (entry.path().filename().string().starts_with("domain.plist.damaged")) ++copies;
            }
            EXPECT_EQ(copies, static_cast<std::size_t>(earlierCopies) + 1);
            EXPECT_EQ(platform::testing::readFile(directory.path() / copy),
                      std::string(original.begin(), original.end()));
        }
        unsetenv("PLATFORM_DEFAULTS_PROBE_DIRECTORY");
    }
}

// The domain a program holds, with two settings, and its file deleted or replaced by something
// that cannot be read (`replacement`; none for the file deleted): a file gone empties the domain
// (every setting reads its default) and leaves nothing to keep; anything else leaves the values
// held as they were, says why in one line, and is kept aside once, by the next write, which
// writes the values held. Reading it neither blocks (a FIFO without a writer) nor takes more
// than the domain's limit.
void expectReplacedWhileRunning(const platform::testing::UnreadableReplacement* replacement) {
    // What the console says of each.
    const std::map<std::string, std::string> problems = {
        {"a directory", "not a regular file"},
        {"a FIFO", "not a regular file"},
        {"a file of mode 000", "Permission denied"},
        {"a file of 200 MB", "larger than " + std::to_string(UserDefaults::maximumFileSize) + " bytes"},
        {"a symbolic link to a text file", "The data is not a valid property list."},
        {"the file cut short",
         "The binary property list is damaged: its sizes of offsets are invalid"},
    };
    SCOPED_TRACE(replacement ? replacement->what : "the file deleted");
    TemporaryDirectory directory;
    const auto file = directory.path() / "domain.plist";
    const PropertyListDictionary held{{"shortcut", PropertyListValue(Data::fromString("chord"))},
                                      {"other", "kept"}};
    const Data bytes = platform::serializePropertyList(held);
    platform::testing::writeFile(file, std::string(bytes.begin(), bytes.end()));
    NotificationCenter center;
    UserDefaults domain(directory.path(), "domain", center);
    ChangeCounter changes(center, domain);

    testing::internal::CaptureStdout();
    if (replacement) {
        replacement->place(file, directory.path() / "replacement");
    } else {
        std::filesystem::remove(file);
    }
    const bool heard = changes.waitFor(1);
    const std::string told = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(heard) << "the change was not heard";

    if (!replacement) {
        EXPECT_EQ(told, "");
        EXPECT_TRUE(domain.dictionaryRepresentation().empty());
        domain.set("fresh", true);
        EXPECT_EQ(parseFile(file), PropertyListValue(PropertyListDictionary{{"fresh", true}}));
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "domain.plist.damaged"));
        return;
    }
    // What it is, to compare with the copy: a link stays one, and what it leads to is kept.
    const std::filesystem::file_type kind = std::filesystem::status(file).type();
    const auto copy = directory.path() / ((replacement->linkTarget.empty()
                                               ? std::string("domain.plist")
                                               : replacement->linkTarget) +
                                          ".damaged");
    // One line, or the same again where the move reached the watcher as two events.
    std::istringstream lines(told);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_EQ(line, "Preferences file " + file.string() + " cannot be read (" +
                            problems.at(replacement->what) +
                            "); the settings in use stay. It will be kept as " +
                            copy.filename().string() + " before it is written again.");
    }
    EXPECT_GE(count, 1);
    EXPECT_EQ(domain.dictionaryRepresentation(), held);
    EXPECT_EQ(std::filesystem::status(file).type(), kind) << "a read must not touch it";

    testing::internal::CaptureStdout();
    domain.set("fresh", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::filesystem::symlink_status(copy).type(), kind);
    EXPECT_EQ(std::filesystem::is_symlink(file), !replacement->linkTarget.empty());
    PropertyListDictionary written = held;
    written.set("fresh", true);
    EXPECT_EQ(parseFile(file), PropertyListValue(written));
    // The file is kept: a later write makes no other copy.
    domain.set("fresh", false);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy.string() + "-2")));
}

TEST(UserDefaults, AFileReplacedWhileRunningResetsWhenGoneAndLeavesTheValuesOtherwise) {
    expectReplacedWhileRunning(nullptr);
    const auto boundByPermissions = platform::testing::commandBoundByPermissions();
    for (const auto& replacement : platform::testing::unreadableReplacements()) {
        if (!replacement.needsPermissions || (boundByPermissions && boundByPermissions->empty())) {
            expectReplacedWhileRunning(&replacement);
            continue;
        }
        if (!boundByPermissions) {
            std::printf("skipped %s: permissions do not bind the superuser, and this machine "
                        "cannot run unshare --user\n",
                        replacement.what.c_str());
            continue;
        }
        // In a process of its own that the permissions bind.
        std::vector<std::string> command = *boundByPermissions;
        command.insert(command.end(),
                       {platform::testing::selfExecutable(),
                        "--gtest_filter=UserDefaultsHelper.ReplacesTheFileWhileRunning"});
        setenv("PLATFORM_DEFAULTS_REPLACEMENT", replacement.what.c_str(), 1);
        const auto child = platform::testing::runProcess(command);
        unsetenv("PLATFORM_DEFAULTS_REPLACEMENT");
        EXPECT_EQ(child.exitCode, 0) << replacement.what << ":\n" << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }
}

// Run as a separate process by the test above (skipped otherwise): the replacement named in
// the environment.
TEST(UserDefaultsHelper, ReplacesTheFileWhileRunning) {
    const char* what = std::getenv("PLATFORM_DEFAULTS_REPLACEMENT");
    if (what == nullptr) {
        GTEST_SKIP() << "runs only as the helper of "
                        "AFileReplacedWhileRunningResetsWhenGoneAndLeavesTheValuesOtherwise";
    }
    for (const auto& replacement : platform::testing::unreadableReplacements()) {
        if (replacement.what == what) expectReplacedWhileRunning(&replacement);
    }
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDefaults, TheStandardDomainLivesInTheConfigurationDirectory) {
    TemporaryDirectory directory;
    {
    ScopedEnvironment config("XDG_CONFIG_HOME", directory.path().c_str());
    EXPECT_EQ(UserDefaults::configurationDirectory(), directory.path());
    const auto standard = UserDefaults::standard();
    EXPECT_EQ(standard->filePath(),
              directory.path() / (std::string(program_invocation_short_name) + ".plist"));
    EXPECT_EQ(UserDefaults::standard(), standard);
    UserDefaults::setStandard(nullptr);
    }
    ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/path");
    {
        ScopedEnvironment home("HOME", "/home/someone");
        EXPECT_EQ(UserDefaults::configurationDirectory(), "/home/someone/.config");
    }
    // Without a usable HOME, the password database names the home directory.
    ScopedEnvironment home("HOME", "");
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(UserDefaults::configurationDirectory(), std::filesystem::path(user->pw_dir) / ".config");
}

TEST(UserDefaults, RefusesNamesThatAreNoPlainFileName) {
    TemporaryDirectory directory;
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_THROW(UserDefaults(directory.path(), name), std::invalid_argument) << name;
    }
}

}  // namespace
