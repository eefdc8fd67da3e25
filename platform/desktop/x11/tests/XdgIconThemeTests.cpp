/*
 * Tests XdgIconTheme lookups against a temporary tree of icon themes under three base directories.
 * SetUp writes an index.theme for each theme and a placeholder file for each icon, and each test
 * then builds XdgIconTheme over those bases and compares the path find returns with the one
 * expected. The tests cover closest-size choice, lookup across bases, inheritance, the hicolor
 * fallback, loose files, scalable icons and names that must find nothing. The last test checks
 * that forEnvironment takes the theme name from GTK settings.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/desktop/x11/XdgIconTheme.h"
#include "platform/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::XdgIconTheme;

class XdgIconThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Current inherits Parent and Loop, Parent inherits Current back, and Loop inherits
        // itself, so lookup has to end despite these cycles.
        theme(home, "Current", "Parent,Loop",
              {{"16x16/apps", "Size=16\nType=Fixed"}, {"48x48/apps", "Size=48\nType=Fixed"},
               {"scalable/apps", "Size=64\nType=Scalable\nMinSize=8\nMaxSize=512"}});
        // A theme may lie in several base directories; its index in the first that has one.
        theme(share, "Parent", "Current", {{"32x32/legacy", "Size=32"}});
        theme(share, "Loop", "Loop", {});
        theme(share, "hicolor", "",
              {{"48x48/apps", "Size=48\nType=Fixed"},
               {"scalable/apps", "Size=128\nType=Scalable\nMinSize=8\nMaxSize=512"}});
        icon(home / "Current/16x16/apps/small-only.png");
        icon(home / "Current/48x48/apps/both.png");
        icon(home / "Current/16x16/apps/both.png");
        icon(home / "Current/scalable/apps/vector-only.svg");
        // share/Current has no index.theme, so finding this icon depends on the directory list
        // from the home index also being applied under share.
        icon(share / "Current/48x48/apps/shared-base.png");
        icon(share / "Parent/32x32/legacy/legacy-only.png");
        icon(share / "hicolor/48x48/apps/hicolor-only.png");
        icon(share / "hicolor/48x48/apps/both.png");
        icon(pixmaps / "loose.xpm");
        // Programs that install only a scalable icon, into hicolor as most do.
        icon(share / "hicolor/scalable/apps/org.example.Editor.svg");
        // Both a .svg and a .png sit here, and the expected result at size 48 is the .png.
        icon(share / "hicolor/scalable/apps/drawn-both-ways.svg");
        icon(share / "hicolor/scalable/apps/drawn-both-ways.png");
        // This directory has an icon's name, and find must not return it.
        fs::create_directories(share / "Current/48x48/apps/a-directory.png");
    }

    static void theme(const fs::path& base, const std::string& name, const std::string& inherits,
                      const std::vector<std::pair<std::string, std::string>>& directories) {
        // The Directories list ends with a comma, for example
        // "16x16/apps,48x48/apps,scalable/apps,". For Loop it is empty.
        std::string index = "[Icon Theme]\nName=" + name + "\nInherits=" + inherits +
                            "\nDirectories=";
        for (const auto& directory : directories) index += directory.first + ",";
        index += "\n";
        for (const auto& [path, keys] : directories) index += "[" + path + "]\n" + keys + "\n";
        fs::create_directories(base / name);
        platform::testing::writeFile(base / name / "index.theme", index);
    }
    static void icon(const fs::path& file) {
        fs::create_directories(file.parent_path());
        platform::testing::writeFile(file, "icon");
    }

    // This member must stay declared before the paths below, because their initialisers call
    // root.path().
    platform::testing::TemporaryDirectory root;
    fs::path home = root.path() / "home-icons";
    fs::path share = root.path() / "share-icons";
    fs::path pixmaps = root.path() / "pixmaps";
};

TEST_F(XdgIconThemeTest, FindsIconsAsTheThemeRulesSay) {
    XdgIconTheme themes({home, share, pixmaps}, "Current");
    // For "both" at 40, the 48x48 copy is 8 away and the 16x16 copy is 24 away, so 48 wins. A name
    // containing ".." must find nothing.
    const std::vector<std::tuple<std::string, int, std::optional<fs::path>>> cases = {
        {"both", 48, home / "Current/48x48/apps/both.png"},
        {"both", 16, home / "Current/16x16/apps/both.png"},
        {"both", 40, home / "Current/48x48/apps/both.png"},             // closest size
        {"small-only", 48, home / "Current/16x16/apps/small-only.png"},  // only size there
        {"shared-base", 48, share / "Current/48x48/apps/shared-base.png"},
        {"legacy-only", 48, share / "Parent/32x32/legacy/legacy-only.png"},  // inherited
        {"hicolor-only", 16, share / "hicolor/48x48/apps/hicolor-only.png"},
        {"loose", 48, pixmaps / "loose.xpm"},
        {"vector-only", 48, home / "Current/scalable/apps/vector-only.svg"},
        {"org.example.Editor", 16, share / "hicolor/scalable/apps/org.example.Editor.svg"},
        {"drawn-both-ways", 48, share / "hicolor/scalable/apps/drawn-both-ways.png"},
        {"a-directory", 48, std::nullopt},
        {"missing", 48, std::nullopt},
        {"../Current/48x48/apps/both", 48, std::nullopt},
        {"", 48, std::nullopt},
    };
    for (const auto& [name, size, expected] : cases) {
        EXPECT_EQ(themes.find(name, size), expected) << name << " at " << size;
    }
}

TEST_F(XdgIconThemeTest, AMissingOrEmptyThemeFallsBackToHicolorAndLooseFiles) {
    // Nowhere has no index in any base, Loop has no directories, and the third name points outside
    // the bases. So small-only, which exists only in Current, is never found, while both comes
    // from hicolor.
    for (const char* name : {"Nowhere", "Loop", "../share-icons/Current"}) {
        XdgIconTheme themes({home, share, pixmaps}, name);
        EXPECT_EQ(themes.find("both", 48), share / "hicolor/48x48/apps/both.png") << name;
        EXPECT_EQ(themes.find("loose", 48), pixmaps / "loose.xpm") << name;
        EXPECT_EQ(themes.find("small-only", 48), std::nullopt) << name;
    }
}

TEST_F(XdgIconThemeTest, TheCurrentThemeComesFromTheDesktopSettings) {
    platform::XdgEnvironment environment;
    environment.configHome = root.path() / "config";
    environment.dataDirectories = {root.path() / "data"};
    // With no settings file under configHome, the name is "Adwaita".
    EXPECT_EQ(XdgIconTheme::forEnvironment(environment)->themeName(), "Adwaita");
    // The comma expression creates gtk-3.0 before the file is written. gtk-theme-name is present
    // so that it can be ignored in favour of gtk-icon-theme-name.
    platform::testing::writeFile(
        (fs::create_directories(environment.configHome / "gtk-3.0"),
         environment.configHome / "gtk-3.0" / "settings.ini"),
        "[Settings]\ngtk-theme-name=Other\ngtk-icon-theme-name=Current\n");
    EXPECT_EQ(XdgIconTheme::forEnvironment(environment)->themeName(), "Current");
}

}  // namespace
