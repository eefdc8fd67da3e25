#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "Fixture.h"
#include "Quillary/Restarter.h"
#include "platform/base/PropertyListSerialization.h"
#include "platform/testing/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::testing::readFile;
using platform::testing::TemporaryDirectory;
using platform::testing::writeFile;
using quillary::Restarter;
using quillary::testing::printedLines;

// The file's contents once it exists, waited for up to ten seconds (by polling: it comes from
// another process).
std::optional<std::string> awaitFile(const fs::path& path) {
    if (!platform::testing::pollUntil([&] { return fs::exists(path); })) return std::nullopt;
    return readFile(path);
}

TEST(RestarterTests, StartsTheBundlesHelperWithItsCommandLineThenTerminates) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path seen = directory.path() / "arguments";
    // A helper that records its arguments, one per line.
    const fs::path helper = bundle / "Contents" / "MacOS" / "Lazarel";
    fs::create_directories(helper.parent_path());
    writeFile(helper, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen.string() + ".partial'\nmv '" +
                          seen.string() + ".partial' '" + seen.string() + "'\n");
    fs::permissions(helper, fs::perms::owner_all);

    int terminated = 0;
    const auto lines =
        printedLines([&] { Restarter::relaunch(bundle, 4242, [&] { ++terminated; }); });

    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(awaitFile(seen), "--watch-pid\n4242\n--app\n" + bundle.string() + "\n");
}

TEST(RestarterTests, AHelperThatCannotStartIsReportedAndTheApplicationRunsOn) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path helper = bundle / "Contents" / "MacOS" / "Lazarel";
    fs::create_directories(helper.parent_path());
    for (const int errorNumber : {ENOENT, EACCES}) {
        SCOPED_TRACE(errorNumber);
        if (errorNumber == EACCES) {
            writeFile(helper, "#!/bin/sh\n");
            fs::permissions(helper, fs::perms::owner_read | fs::perms::owner_write);
        }
        int terminated = 0;
        const auto lines =
            printedLines([&] { Restarter::relaunch(bundle, 4242, [&] { ++terminated; }); });
        EXPECT_EQ(terminated, 0);
        EXPECT_EQ(lines,
                  std::vector<std::string>{"Failed to launch restart helper: cannot start " +
                                           helper.string() + ": " + std::strerror(errorNumber)});
    }
}

// The application's relaunch path on a bundle laid out as built: a stand-in program as the
// application beside a copy of the built Lazarel. The stand-in's first run relaunches it; the
// old process ends, and a new one starts one second later.
TEST(RestarterTests, RelaunchesABundleThroughTheBuiltHelper) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path macOS = bundle / "Contents" / "MacOS";
    fs::create_directories(macOS);
    fs::copy_file(build_paths::relaunchStandIn, macOS / "Quillary");
    fs::copy_file(build_paths::lazarelProgram, macOS / "Lazarel");
    const platform::Data info = platform::serializePropertyList(
        platform::PropertyListDictionary{{"CFBundleExecutable", "Quillary"}});
    writeFile(bundle / "Contents" / "Info.plist", std::string(info.begin(), info.end()));

    // Started under another name and from elsewhere: the program finds its bundle all the same.
    const std::string program = (macOS / "Quillary").string();
    std::string name = "not-quillary";
    char* argv[] = {name.data(), nullptr};
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    std::string records = "QUILLARY_TEST_RECORDS=" + directory.path().string();
    envp.push_back(records.data());
    envp.push_back(nullptr);
    pid_t first = 0;
    ASSERT_EQ(posix_spawn(&first, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status));
    // 0: it quit through the terminate call; 3 would mean Lazarel did not start.
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const auto quit = awaitFile(directory.path() / "first");
    const auto relaunched = awaitFile(directory.path() / "second");
    ASSERT_TRUE(quit && relaunched);
    long long quitPid = 0;
    long long quitAt = 0;
    long long newPid = 0;
    long long startedAt = 0;
    std::istringstream(*quit) >> quitPid >> quitAt;
    std::istringstream(*relaunched) >> newPid >> startedAt;
    EXPECT_EQ(quitPid, first);
    EXPECT_NE(newPid, first);
    EXPECT_GE(startedAt - quitAt, 1000000000LL);
}

}  // namespace
