#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "Lazarel/BundleOpener.h"
#include "Lazarel/testing/Processes.h"
#include "platform/base/Process.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using lazarel::BundleError;
using lazarel::bundleExecutable;
using lazarel::openApplicationBundle;
using lazarel::testing::awaitMarker;
using lazarel::testing::makeBundle;
using platform::PropertyListDictionary;
using platform::PropertyListValue;
using platform::testing::TemporaryDirectory;
using platform::testing::writeFile;

TEST(BundleOpenerTests, FindsTheExecutableThatInfoPlistNames) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    makeBundle(bundle);
    EXPECT_EQ(bundleExecutable(bundle), bundle / "Contents" / "MacOS" / "App");
    // An XML Info.plist does as well as a binary one.
    writeFile(bundle / "Contents" / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>App</string></dict></plist>\n");
    EXPECT_EQ(bundleExecutable(bundle / ""), bundle / "Contents" / "MacOS" / "App");
}

TEST(BundleOpenerTests, RefusesWhatIsNotAnApplicationBundle) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path info = bundle / "Contents" / "Info.plist";
    auto infoNaming = [&](PropertyListValue name) {
        writeFile(info, "");
        const platform::Data bytes = platform::serializePropertyList(
            PropertyListDictionary{{"CFBundleExecutable", std::move(name)}});
        writeFile(info, std::string(bytes.begin(), bytes.end()));
    };
    const struct {
        const char* name;
        std::function<void()> damage;
        const char* reason;
    } cases[] = {
        {"missing", [&] { fs::remove_all(bundle); }, "it is not a directory"},
        {"a file",
         [&] {
             fs::remove_all(bundle);
             writeFile(bundle, "x");
         },
         "it is not a directory"},
        {"no Info.plist", [&] { fs::remove(info); }, "it has no Contents/Info.plist"},
        {"Info.plist a directory",
         [&] {
             fs::remove(info);
             fs::create_directory(info);
         },
         "it has no Contents/Info.plist"},
        {"damaged Info.plist", [&] { writeFile(info, "bplist00 damaged"); },
         "its Contents/Info.plist is not a property list"},
        {"Info.plist not a dictionary",
         [&] {
             const platform::Data bytes = platform::serializePropertyList(PropertyListValue("App"));
             writeFile(info, std::string(bytes.begin(), bytes.end()));
         },
         "its Contents/Info.plist names no CFBundleExecutable"},
        {"no CFBundleExecutable",
         [&] {
             const platform::Data bytes =
                 platform::serializePropertyList(PropertyListDictionary{{"CFBundleName", "App"}});
             writeFile(info, std::string(bytes.begin(), bytes.end()));
         },
         "its Contents/Info.plist names no CFBundleExecutable"},
        {"CFBundleExecutable not a string", [&] { infoNaming(7); },
         "its Contents/Info.plist names no CFBundleExecutable"},
        {"CFBundleExecutable empty", [&] { infoNaming(""); },
         "its Contents/Info.plist names no CFBundleExecutable"},
        // The name may not lead out of Contents/MacOS.
        {"CFBundleExecutable a path", [&] { infoNaming("../../../bin/sh"); },
         "its CFBundleExecutable is not a file name"},
        {"CFBundleExecutable absolute", [&] { infoNaming("/bin/sh"); },
         "its CFBundleExecutable is not a file name"},
        {"CFBundleExecutable ..", [&] { infoNaming(".."); },
         "its CFBundleExecutable is not a file name"},
        {"CFBundleExecutable .", [&] { infoNaming("."); },
         "its CFBundleExecutable is not a file name"},
        {"executable missing", [&] { infoNaming("Other"); },
         "its CFBundleExecutable is not a file in Contents/MacOS"},
        {"executable a directory",
         [&] {
             fs::create_directory(bundle / "Contents" / "MacOS" / "Dir");
             infoNaming("Dir");
         },
         "its CFBundleExecutable is not a file in Contents/MacOS"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        fs::remove_all(bundle);
        makeBundle(bundle);
        entry.damage();
        try {
            bundleExecutable(bundle);
            ADD_FAILURE() << "accepted";
        } catch (const BundleError& error) {
            EXPECT_EQ(error.description(),
                      bundle.string() + " is not an application bundle: " + entry.reason);
        }
    }
}

TEST(BundleOpenerTests, StartsTheProgramInASessionOfItsOwn) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path marker = directory.path() / "marker";
    makeBundle(bundle);
    setenv("LAZAREL_TEST_MARKER", marker.c_str(), 1);
    const pid_t pid = openApplicationBundle(bundle);
    unsetenv("LAZAREL_TEST_MARKER");
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto written = awaitMarker(marker);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pid, pid);
    EXPECT_TRUE(written->sessionLeader);
}

TEST(BundleOpenerTests, AProgramThatCannotStartIsAnError) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    makeBundle(bundle);
    chmod((bundle / "Contents" / "MacOS" / "App").c_str(), 0644);
    try {
        openApplicationBundle(bundle);
        ADD_FAILURE() << "started";
    } catch (const platform::ProcessLaunchError& error) {
        EXPECT_EQ(error.errorNumber(), EACCES);
    }
}

}  // namespace
