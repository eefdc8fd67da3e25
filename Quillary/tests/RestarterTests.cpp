#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "Fixture.h"
#include "Quillary/Restarter.h"
#include "platform/formats/PropertyListSerialization.h"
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

void writeInfo(const fs::path& bundle, const std::string& executable) {
    const platform::Data info = platform::serializePropertyList(
        platform::PropertyListDictionary{{"CFBundleExecutable", executable}});
    writeFile(bundle / "Contents" / "Info.plist", std::string(info.begin(), info.end()));
}

TEST(RestarterTests, StartsTheBundlesHelperWithItsCommandLineThenTerminates) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path seen = directory.path() / "arguments";
    // A helper that records its arguments, one per line, beside the application's program.
    const fs::path helper = bundle / "Contents" / "MacOS" / "Lazarel";
    fs::create_directories(helper.parent_path());
    writeFile(helper, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen.string() + ".partial'\nmv '" +
                          seen.string() + ".partial' '" + seen.string() + "'\n");
    fs::permissions(helper, fs::perms::owner_all);
    writeFile(bundle / "Contents" / "MacOS" / "App", "#!/bin/sh\n");
    fs::permissions(bundle / "Contents" / "MacOS" / "App", fs::perms::owner_all);
    writeInfo(bundle, "App");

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

// A bundle laid out as built: a stand-in program as the application, beside a copy of the
// built Lazarel.
fs::path makeStandInBundle(const fs::path& directory) {
    const fs::path bundle = directory / "Quillary.app";
    const fs::path macOS = bundle / "Contents" / "MacOS";
    fs::create_directories(macOS);
    fs::copy_file(build_paths::relaunchStandIn, macOS / "Quillary");
    fs::copy_file(build_paths::lazarelProgram, macOS / "Lazarel");
    writeInfo(bundle, "Quillary");
    return bundle;
}

struct StandInRun {
    std::optional<int> status;  // the exit status; nothing when it did not exit in time
    pid_t pid = 0;
    std::string out;
};

// Runs the stand-in of the bundle once, under another name, with its standard output in a file
// of `directory`.
StandInRun runStandIn(const fs::path& bundle, const fs::path& directory) {
    const std::string program = (bundle / "Contents" / "MacOS" / "Quillary").string();
    const fs::path out = directory / "stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string name = "not-quillary";
    char* argv[] = {name.data(), nullptr};
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    std::string records = "QUILLARY_TEST_RECORDS=" + directory.string();
    envp.push_back(records.data());
    envp.push_back(nullptr);
    StandInRun run;
    const int spawned =
        posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    const std::optional<int> status =
        platform::testing::waitForExit(run.pid, std::chrono::seconds(10));
    if (status && WIFEXITED(*status)) run.status = WEXITSTATUS(*status);
    run.out = readFile(out);
    return run;
}

// The application's relaunch path through the built helper: the stand-in's first run
// relaunches it; the old process ends, and a new one starts one second later. Started under
// another name and from elsewhere, the program finds its bundle all the same.
TEST(RestarterTests, RelaunchesABundleThroughTheBuiltHelper) {
    TemporaryDirectory directory;
    const fs::path bundle = makeStandInBundle(directory.path());
    const StandInRun first = runStandIn(bundle, directory.path());
    // 0: it quit through the terminate call; 3 would mean that it was not relaunched.
    ASSERT_EQ(first.status, 0) << first.out;

    const auto quit = awaitFile(directory.path() / "first");
    const auto relaunched = awaitFile(directory.path() / "second");
    ASSERT_TRUE(quit && relaunched);
    long long quitPid = 0;
    long long quitAt = 0;
    long long newPid = 0;
    long long startedAt = 0;
    std::istringstream(*quit) >> quitPid >> quitAt;
    std::istringstream(*relaunched) >> newPid >> startedAt;
    EXPECT_EQ(quitPid, first.pid);
    EXPECT_NE(newPid, first.pid);
    EXPECT_GE(startedAt - quitAt, 1000000000LL);
}

// A program that leads its terminal's session (started by `xterm -e`, or `exec`ed by a shell)
// hangs up the terminal's foreground process group as it exits: the relaunch comes all the
// same. The stand-in runs as the leader of a session of its own whose controlling terminal is a
// pseudo-terminal of the test's.
TEST(RestarterTests, RelaunchesAProgramThatLeadsItsTerminalsSession) {
    TemporaryDirectory directory;
    const fs::path bundle = makeStandInBundle(directory.path());
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0) << std::strerror(errno);
    const struct Closer {
        int descriptor;
        ~Closer() { close(descriptor); }
    } closer{master};
    char terminalName[128];
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_EQ(ptsname_r(master, terminalName, sizeof terminalName), 0);

    // Made before the fork: the child of a threaded process may only call what is safe there.
    std::string program = (bundle / "Contents" / "MacOS" / "Quillary").string();
    char* argv[] = {program.data(), nullptr};
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    variables.push_back("QUILLARY_TEST_RECORDS=" + directory.path().string());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t leader = fork();
    ASSERT_GE(leader, 0) << std::strerror(errno);
    if (leader == 0) {
        if (setsid() < 0) _exit(120);
        const int terminal = open(terminalName, O_RDWR);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(121);
        for (int stream : {0, 1, 2}) dup2(terminal, stream);
        if (terminal > 2) close(terminal);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    const std::optional<int> status =
        platform::testing::waitForExit(leader, std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the program did not end";
    // What the program and Lazarel said on the terminal, should they say anything.
    const auto said = [&] {
        fcntl(master, F_SETFL, O_NONBLOCK);
        std::string text;
        char chunk[512];
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
        return text;
    };
    // 0: it quit through the terminate call; 3 would mean that it was not relaunched.
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << said();

    // A new session may wait for a processor for seconds on a busy machine: the limit is wide.
    const auto awaitRecord = [&](const char* name) -> std::optional<std::string> {
        const fs::path path = directory.path() / name;
        if (!platform::testing::pollUntil([&] { return fs::exists(path); },
                                          std::chrono::seconds(60))) {
            return std::nullopt;
        }
        return readFile(path);
    };
    const auto quit = awaitRecord("first");
    ASSERT_TRUE(quit.has_value()) << said();
    const auto relaunched = awaitRecord("second");
    EXPECT_TRUE(relaunched.has_value()) << "no relaunch after the session's leader ended" << said();
    long long quitPid = 0;
    long long newPid = 0;
    std::istringstream(*quit) >> quitPid;
    if (relaunched) std::istringstream(*relaunched) >> newPid;
    EXPECT_EQ(quitPid, leader);
    EXPECT_NE(newPid, leader);
}

// A bundle that could not be relaunched is found out before the application quits: it runs on
// and says why, and Lazarel is not started.
TEST(RestarterTests, ABundleThatCannotBeRelaunchedKeepsTheApplicationRunning) {
    const struct {
        const char* name;
        std::function<void(const fs::path& bundle)> damage;
        std::function<std::string(const fs::path& bundle)> reason;
    } cases[] = {
        {"damaged Info.plist",
         [](const fs::path& bundle) {
             writeFile(bundle / "Contents" / "Info.plist", "bplist00 damaged");
         },
         [](const fs::path& bundle) {
             return bundle.string() +
                    " is not an application bundle: its Contents/Info.plist is not a property list";
         }},
        {"no Info.plist",
         [](const fs::path& bundle) { fs::remove(bundle / "Contents" / "Info.plist"); },
         [](const fs::path& bundle) {
             return bundle.string() +
                    " is not an application bundle: it has no Contents/Info.plist";
         }},
        {"Info.plist names a program that is not there",
         [](const fs::path& bundle) { writeInfo(bundle, "Gone"); },
         [](const fs::path& bundle) {
             return bundle.string() +
                    " is not an application bundle: its CFBundleExecutable is not a file in "
                    "Contents/MacOS";
         }},
        {"Info.plist names a file that is not executable",
         [](const fs::path& bundle) {
             writeFile(bundle / "Contents" / "MacOS" / "Notes", "#!/bin/sh\n");
             writeInfo(bundle, "Notes");
         },
         [](const fs::path& bundle) {
             return bundle.string() +
                    " is not an application bundle: its CFBundleExecutable is not executable";
         }},
        {"no Lazarel",
         [](const fs::path& bundle) { fs::remove(bundle / "Contents" / "MacOS" / "Lazarel"); },
         [](const fs::path& bundle) {
             return "cannot start " + (bundle / "Contents" / "MacOS" / "Lazarel").string() +
                    ": No such file or directory";
         }},
        {"Lazarel not executable",
         [](const fs::path& bundle) {
             fs::permissions(bundle / "Contents" / "MacOS" / "Lazarel",
                             fs::perms::owner_read | fs::perms::owner_write);
         },
         [](const fs::path& bundle) {
             return "cannot start " + (bundle / "Contents" / "MacOS" / "Lazarel").string() +
                    ": Permission denied";
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TemporaryDirectory directory;
        const fs::path bundle = makeStandInBundle(directory.path());
        entry.damage(bundle);
        const StandInRun run = runStandIn(bundle, directory.path());
        // 3: the relaunch returned and the program went on.
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "Failed to launch restart helper: " + entry.reason(bundle) + "\n");
        EXPECT_FALSE(fs::exists(directory.path() / "first"));
    }
}

}  // namespace
