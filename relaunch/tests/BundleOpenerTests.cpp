#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "Lazarel/BundleOpener.h"
#include "Lazarel/testing/Processes.h"
#include "platform/system/Process.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using lazarel::openApplicationBundle;
using lazarel::testing::awaitMarker;
using lazarel::testing::makeBundle;
using platform::testing::TemporaryDirectory;

// In a process group of its own, away from the terminal's job control, but in the caller's
// session: a new session is a new scheduling group, which a busy machine kept waiting.
TEST(BundleOpenerTests, StartsTheProgramInAProcessGroupOfItsOwnInTheCallersSession) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path marker = directory.path() / "marker";
    makeBundle(bundle);
    setenv("LAZAREL_TEST_MARKER", marker.c_str(), 1);
    const pid_t pid = openApplicationBundle(bundle);
    unsetenv("LAZAREL_TEST_MARKER");
    const std::optional<int> status = platform::testing::waitForExit(pid, std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    const auto written = awaitMarker(marker);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pid, pid);
    EXPECT_EQ(written->processGroup, pid);
    EXPECT_EQ(written->session, getsid(0));
}

TEST(BundleOpenerTests, AProgramThatCannotStartIsAnError) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    makeBundle(bundle);
    platform::testing::writeFile(bundle / "Contents" / "MacOS" / "App", "no program\n");
    try {
        openApplicationBundle(bundle);
        ADD_FAILURE() << "started";
    } catch (const platform::ProcessLaunchError& error) {
        EXPECT_EQ(error.errorNumber(), ENOEXEC);
    }
}

}  // namespace
