/*
 * Tests that bundleExecutable resolves a bundle's program from the CFBundleExecutable key of
 * Contents/Info.plist, and that it refuses each malformed bundle with a BundleError naming the
 * path and the reason. makeBundle builds a valid bundle through writeInfo. The refusal test
 * rebuilds that bundle before every case, then applies only that case's change, so each expected
 * reason comes from one fault.
 */
#include "platform/system/ApplicationBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/formats/PropertyListSerialization.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::BundleError;
using platform::bundleExecutable;
using platform::PropertyListDictionary;
using platform::PropertyListValue;
using platform::testing::TemporaryDirectory;
using platform::testing::writeFile;

// Writes info as Contents/Info.plist in the form serializePropertyList produces; the bytes are
// copied into a std::string because writeFile takes text.
void writeInfo(const fs::path& bundle, const PropertyListValue& info) {
    const platform::Data bytes = platform::serializePropertyList(info);
    writeFile(bundle / "Contents" / "Info.plist", std::string(bytes.begin(), bytes.end()));
}

// A bundle whose Info.plist names the executable script Contents/MacOS/App.
void makeBundle(const fs::path& bundle) {
    // Creating Contents/MacOS also creates Contents, so both later writes have their folders.
    fs::create_directories(bundle / "Contents" / "MacOS");
    writeInfo(bundle, PropertyListDictionary{{"CFBundleExecutable", "App"}});
    const fs::path program = bundle / "Contents" / "MacOS" / "App";
    writeFile(program, "#!/bin/sh\n");
    // Replaces the mode with owner read, write and execute; the "not executable" case later drops
    // the execute bit.
    fs::permissions(program, fs::perms::owner_all);
}

TEST(ApplicationBundleTests, FindsTheExecutableThatInfoPlistNames) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    makeBundle(bundle);
    EXPECT_EQ(bundleExecutable(bundle), bundle / "Contents" / "MacOS" / "App");
    // An XML Info.plist does as well as a binary one.
    writeFile(bundle / "Contents" / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>App</string></dict></plist>\n");
    // bundle / "" adds a trailing separator, as in ".../Quillary.app/"; the expected path is still
    // ".../Quillary.app/Contents/MacOS/App", so the separator must not change the result.
    EXPECT_EQ(bundleExecutable(bundle / ""), bundle / "Contents" / "MacOS" / "App");
}

TEST(ApplicationBundleTests, RefusesWhatIsNotAnApplicationBundle) {
    TemporaryDirectory directory;
    const fs::path bundle = directory.path() / "Quillary.app";
    const fs::path info = bundle / "Contents" / "Info.plist";
    const fs::path program = bundle / "Contents" / "MacOS" / "App";
    // Rewrites Info.plist with CFBundleExecutable set to a value of any type, such as the integer
    // 7 or the empty string.
    auto infoNaming = [&](PropertyListValue name) {
        writeInfo(bundle, PropertyListDictionary{{"CFBundleExecutable", std::move(name)}});
    };
    // Each case has a trace name, a change applied to a freshly made bundle, and the reason
    // expected after the fixed prefix of the error description.
    const struct {
        const char* name;
        std::function<void()> damage;
        const char* reason;
    } cases[] = {
        {"missing", [&] { fs::remove_all(bundle); }, "it is not a directory"},
        {"a file",
         [&] {
             fs::remove_all(bundle);
             // A regular file where the bundle should be gives the same reason as no bundle at
             // all.
             writeFile(bundle, "x");
         },
         "it is not a directory"},
        {"no Info.plist", [&] { fs::remove(info); }, "it has no Contents/Info.plist"},
        {"Info.plist a directory",
         [&] {
             fs::remove(info);
             // A directory at the Info.plist path counts as no Info.plist.
             fs::create_directory(info);
         },
         "it has no Contents/Info.plist"},
        {"damaged Info.plist", [&] { writeFile(info, "bplist00 damaged"); },
         "its Contents/Info.plist is not a property list"},
        {"Info.plist not a dictionary", [&] { writeInfo(bundle, PropertyListValue("App")); },
         "its Contents/Info.plist names no CFBundleExecutable"},
        {"no CFBundleExecutable",
         [&] {
             // A valid dictionary that lacks the key is refused like a missing key.
             writeInfo(bundle, PropertyListDictionary{{"CFBundleName", "App"}});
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
             // Dir exists, but as a directory, so naming it fails the file check rather than the
             // name check.
             fs::create_directory(bundle / "Contents" / "MacOS" / "Dir");
             infoNaming("Dir");
         },
         "its CFBundleExecutable is not a file in Contents/MacOS"},
        {"executable not executable",
         [&] { fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write); },
         "its CFBundleExecutable is not executable"},
    };
    // The cases capture bundle by reference, so every one works on the same path.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Without this reset, a change such as removing the bundle would carry over into the next
        // case.
        fs::remove_all(bundle);
        makeBundle(bundle);
        entry.damage();
        try {
            // The returned path is ignored; only the thrown error is checked.
            bundleExecutable(bundle);
            // Reached only when no exception was thrown. Any exception other than BundleError
            // escapes and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const BundleError& error) {
            // For example ".../Quillary.app is not an application bundle: it is not a directory".
            EXPECT_EQ(error.description(),
                      bundle.string() + " is not an application bundle: " + entry.reason);
        }
    }
}

}  // namespace
