/*
 * Checks the bundle the build lays out: its Info.plist entries, the executable bit, the status
 * icon, the README and the updater's plug-in. It also checks that the executable, started without
 * DISPLAY, exits with code 1 and one line of output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BuildPaths.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/testing/TestSupport.h"

namespace {

const std::filesystem::path bundle = build_paths::bundleDirectory;

TEST(BundleTest, TheBuildLaysOutTheApplicationBundle) {
    std::ifstream file(bundle / "Contents" / "Info.plist", std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    const platform::PropertyListValue info =
        platform::parsePropertyList(platform::Data::fromString(contents.str()));
    const platform::PropertyListDictionary* dictionary = info.dictionary();
    ASSERT_TRUE(dictionary);
    // Gives "<missing>" for a key that is absent or not text, so EXPECT_NE against it checks
    // presence, and "" means a key present but empty.
    auto text = [&](const char* key) {
        const platform::PropertyListValue* value = dictionary->find(key);
        return value && value->string() ? *value->string() : std::string("<missing>");
    };
    EXPECT_EQ(text("CFBundleIdentifier"), "com.tessaly.wendor.Quillary");
    EXPECT_EQ(text("CFBundleName"), "Quillary");
    EXPECT_EQ(text("CFBundleExecutable"), "Quillary");
    EXPECT_EQ(text("CFBundleShortVersionString"), QUILLARY_VERSION);
    EXPECT_NE(text("CFBundleVersion"), "<missing>");
    EXPECT_NE(text("NSHumanReadableCopyright").find("Quillary"), std::string::npos);
    // No update feed unless the build names one.
    EXPECT_EQ(text("QuillaryUpdateFeedURL"), "");

    // status follows symlinks, so this checks the permissions of the file that is finally reached.
    const auto permissions = std::filesystem::status(bundle / "Contents" / "MacOS" / "Quillary")
                                 .permissions();
    EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    // The status icon is a PNG image.
    std::ifstream icon(bundle / "Contents" / "Resources" / "StatusBarIcon", std::ios::binary);
    char signature[8] = {};
    icon.read(signature, sizeof signature);
    // A PNG signature has the letters PNG in bytes 1 to 3; a missing or short file leaves zeros
    // there and fails.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // The README the about window's credit links to.
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents" / "Resources" / "README.md"));
    // The network component the updater loads when it first checks.
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents" / "PlugIns" /
                                                 "libQuillaryFeedFetcher.so"));
}

TEST(BundleTest, WithoutDisplayTheProgramSaysSoInOneLine) {
    const char* display = std::getenv("DISPLAY");
    // An unset DISPLAY and an empty one both save as "".
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const platform::testing::ProcessResult result =
        platform::testing::runProcess({(bundle / "Contents" / "MacOS" / "Quillary").string()});
    // Restored only when the saved value was not empty, so an empty DISPLAY stays unset after the
    // test.
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(result.exitCode, 1);
    // The whole output must be this single line, newline included.
    EXPECT_EQ(result.output, "Quillary: no X display to run on: DISPLAY is not set.\n");
}

}  // namespace
