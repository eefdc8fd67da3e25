// The built Lazarel program, run as a real process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Lazarel/testing/Processes.h"
#include "platform/testing/HostilePropertyLists.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace lazarel::testing;
using platform::testing::TemporaryDirectory;

// One command line and what Lazarel answers. In the arguments, {bundle} stands for a test
// bundle, {unstartable} for one whose program is not executable, {noProgram} for one whose
// executable file is no program, {plain} for a directory that is not a bundle and {gone} for
// the id of a process that has ended.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> out;  // texts the standard output holds; none: it is empty
    // The same for standard error, where the first text is the error that opens it.
    std::vector<std::string> err;
    bool opens = false;  // whether the bundle's program starts
};

// Names the case in test listings.
void PrintTo(const CommandLineCase& entry, std::ostream* out) { *out << entry.name; }

class LazarelCommandLineTests : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(LazarelCommandLineTests, ExitStatusAndStreams) {
    const CommandLineCase& entry = GetParam();
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path unstartable = directory.path() / "Unstartable.app";
    const fs::path noProgram = directory.path() / "NoProgram.app";
    const fs::path plain = directory.path() / "Plain";
    const fs::path marker = directory.path() / "marker";
    makeBundle(bundle);
    makeBundle(unstartable);
    chmod((unstartable / "Contents" / "MacOS" / "App").c_str(), 0644);
    makeBundle(noProgram);
    platform::testing::writeFile(noProgram / "Contents" / "MacOS" / "App", "no program\n");
    fs::create_directory(plain);
    auto substitute = [&](std::string text) {
        const std::pair<std::string, std::string> names[] = {
            {"{bundle}", bundle.string()},
            {"{unstartable}", unstartable.string()},
            {"{noProgram}", noProgram.string()},
            {"{plain}", plain.string()},
            {"{gone}", std::to_string(goneProcessID())}};
        for (const auto& [name, value] : names) {
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : entry.arguments) arguments.push_back(substitute(argument));

    const Finished finished =
        finish(start(build_paths::lazarelProgram, arguments, directory.path(), marker));

    ASSERT_FALSE(finished.timedOut) << finished.err;
    EXPECT_EQ(finished.status, entry.status);
    auto expectHolds = [&](const std::string& stream, const std::vector<std::string>& texts,
                           const char* streamName) {
        SCOPED_TRACE(streamName);
        if (texts.empty()) {
            EXPECT_EQ(stream, "");
        }
        for (const std::string& text : texts) {
            EXPECT_NE(stream.find(substitute(text)), std::string::npos) << stream;
        }
    };
    expectHolds(finished.out, entry.out, "standard output");
    expectHolds(finished.err, entry.err, "standard error");
    if (!entry.err.empty()) {
        EXPECT_EQ(finished.err.rfind(substitute(entry.err.front()), 0), 0u) << finished.err;
    }
    if (entry.opens) {
        EXPECT_TRUE(awaitMarker(marker).has_value());
    } else {
        EXPECT_FALSE(fs::exists(marker));
    }
}

const std::vector<std::string> usage{"Usage: lazarel [OPTIONS]", "--watch-pid", "--app"};

// The parser's message, as the first line, and the usage.
std::vector<std::string> usageAnd(const std::string& message) {
    std::vector<std::string> texts{"Error: " + message + "\n"};
    texts.insert(texts.end(), usage.begin(), usage.end());
    return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LazarelCommandLineTests,
    ::testing::Values(
        CommandLineCase{
            "Relaunch", {"--watch-pid", "{gone}", "--app", "{bundle}"}, 0, {}, {}, true},
        CommandLineCase{"Help", {"--help"}, 0, usage, {}},
        CommandLineCase{"ShortHelp", {"-h"}, 0, usage, {}},
        CommandLineCase{"NoArguments", {}, 64, {}, usageAnd("--watch-pid is required")},
        CommandLineCase{
            "MissingApp", {"--watch-pid", "{gone}"}, 64, {}, usageAnd("--app is required")},
        CommandLineCase{"MissingValue",
                        {"--app", "{bundle}", "--watch-pid"},
                        64,
                        {},
                        usageAnd("--watch-pid: 1 required <watch-pid> missing")},
        CommandLineCase{"HexadecimalPid",
                        {"--watch-pid", "0x10", "--app", "{bundle}"},
                        64,
                        {},
                        usageAnd("--watch-pid: a process id in decimal is required")},
        CommandLineCase{"SpacedPid",
                        {"--watch-pid", " 42", "--app", "{bundle}"},
                        64,
                        {},
                        usageAnd("--watch-pid: a process id in decimal is required")},
        CommandLineCase{"PidBeyond32Bits",
                        {"--watch-pid", "2147483648", "--app", "{bundle}"},
                        64,
                        {},
                        usageAnd("--watch-pid: a process id in decimal is required")},
        CommandLineCase{"EmptyApp",
                        {"--watch-pid", "{gone}", "--app", ""},
                        64,
                        {},
                        usageAnd("--app: a path is required")},
        CommandLineCase{"UnexpectedArgument",
                        {"--watch-pid", "{gone}", "--app", "{bundle}", "again"},
                        64,
                        {},
                        usageAnd("The following argument was not expected: again")},
        CommandLineCase{"UnknownOption",
                        {"--watch-pid", "{gone}", "--app", "{bundle}", "--verbose"},
                        64,
                        {},
                        usageAnd("The following argument was not expected: --verbose")},
        // What was written is named before what is missing.
        CommandLineCase{"OnlyAnUnexpectedArgument",
                        {"foo"},
                        64,
                        {},
                        usageAnd("The following argument was not expected: foo")},
        CommandLineCase{"UnexpectedArgumentsAndAMalformedPid",
                        {"--watch-pid", "x", "one", "two"},
                        64,
                        {},
                        usageAnd("The following arguments were not expected: one two")},
        CommandLineCase{"NotABundle",
                        {"--watch-pid", "{gone}", "--app", "{plain}"},
                        1,
                        {},
                        {"Error: {plain} is not an application bundle: it has no "
                         "Contents/Info.plist\n"}},
        CommandLineCase{"ProgramNotExecutable",
                        {"--watch-pid", "{gone}", "--app", "{unstartable}"},
                        1,
                        {},
                        {"Error: {unstartable} is not an application bundle: its "
                         "CFBundleExecutable is not executable\n"}},
        CommandLineCase{"ProgramCannotStart",
                        {"--watch-pid", "{gone}", "--app", "{noProgram}"},
                        1,
                        {},
                        {"Error: cannot start {noProgram}/Contents/MacOS/App: "
                         "Exec format error\n"}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// An Info.plist that is damaged, hostile or no file at all ends Lazarel at once with a clear
// error and status 1, never with a signal, a hang or a wait for the application to end.
TEST(LazarelHostileInfo, EndsWithAnErrorAndStatusOne) {
    std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases;
    for (const auto& list : platform::testing::hostilePropertyLists()) {
        cases.emplace_back(list.what, [bytes = list.bytes](const fs::path& info) {
            platform::testing::writeFile(info, bytes);
        });
    }
    cases.emplace_back("a FIFO",
                       [](const fs::path& info) { ASSERT_EQ(mkfifo(info.c_str(), 0600), 0); });
    for (const auto& [what, place] : cases) {
        TemporaryDirectory directory;
        const fs::path bundle = directory.path() / "Hostile.app";
        makeBundle(bundle);
        fs::remove(bundle / "Contents" / "Info.plist");
        place(bundle / "Contents" / "Info.plist");
        // The watched process runs on: a bundle that cannot be opened is refused before the
        // wait, which would last until the test ends.
        Sleeper watched;
        const Started lazarel =
            start(build_paths::lazarelProgram,
                  {"--watch-pid", std::to_string(watched.pid()), "--app", bundle.string()},
                  directory.path(), directory.path() / "marker");
        const Finished finished = finish(lazarel);
        ASSERT_FALSE(finished.timedOut) << what << ": Lazarel waited for the process";
        EXPECT_EQ(finished.status, 1) << what;
        EXPECT_EQ(
            finished.err.rfind("Error: " + bundle.string() + " is not an application bundle: ", 0),
            0u)
            << what << ": " << finished.err;
        EXPECT_FALSE(fs::exists(directory.path() / "marker")) << what;
    }
}

// Relaunching: the bundle's program starts one second after the watched process has ended.
class LazarelRelaunchTests : public ::testing::Test {
protected:
    void SetUp() override { makeBundle(bundle); }

    Started startLazarel(pid_t watched) {
        return start(build_paths::lazarelProgram,
                     {"--watch-pid", std::to_string(watched), "--app", bundle.string()},
                     directory.path(), marker);
    }

    // Lazarel ended well and the program started, in a process group of its own in Lazarel's
    // session (the test's), no sooner than one second after `from`.
    void expectRelaunchedAfter(const Started& lazarel, std::int64_t from) {
        const Finished finished = finish(lazarel);
        ASSERT_FALSE(finished.timedOut);
        EXPECT_EQ(finished.status, 0) << finished.err;
        EXPECT_EQ(finished.out, "");
        EXPECT_EQ(finished.err, "");
        const auto started = awaitMarker(marker);
        ASSERT_TRUE(started.has_value());
        EXPECT_GE(started->startedAt - from, oneSecond);
        EXPECT_EQ(started->processGroup, started->pid);
        EXPECT_EQ(started->session, getsid(0));
    }

    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path marker = directory.path() / "marker";
};

TEST_F(LazarelRelaunchTests, WaitsForALiveProcessToBeKilled) {
    Sleeper watched;
    const Started lazarel = startLazarel(watched.pid());
    ASSERT_TRUE(awaitWatching(lazarel.pid, watched.pid()));
    // The process lives on for a while: a Lazarel that did not wait would start the program
    // before the kill plus one second.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker));
    const std::int64_t killedAt = bootNanoseconds();
    watched.kill();
    expectRelaunchedAfter(lazarel, killedAt);
}

TEST_F(LazarelRelaunchTests, AProcessThatNoLongerExistsIsNotWaitedFor) {
    const pid_t gone = goneProcessID();
    const std::int64_t startedAt = bootNanoseconds();
    expectRelaunchedAfter(startLazarel(gone), startedAt);
}

TEST_F(LazarelRelaunchTests, AZombieCountsAsEnded) {
    const pid_t zombie = makeZombie();
    const std::int64_t startedAt = bootNanoseconds();
    expectRelaunchedAfter(startLazarel(zombie), startedAt);
    EXPECT_TRUE(isZombie(zombie));
    waitpid(zombie, nullptr, 0);
}

}  // namespace
