// The XDG side of the desktop over temporary directories: the environment's directories,
// bundles made from desktop entries, default applications, the user's directories, and
// what the opener starts (recorded, not run).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/values/NSError.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/desktop/x11/MimeApps.h"
#include "platform/desktop/x11/XdgBundles.h"
#include "platform/desktop/x11/XdgEnvironment.h"
#include "platform/desktop/x11/XdgOpener.h"
#include "platform/desktop/x11/XdgUserDirectories.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Image;
using platform::XdgEnvironment;
using Paths = std::vector<std::filesystem::path>;
using Strings = std::vector<std::string>;

// Only HOME is given, so every directory falls back to a default derived from it or to a fixed
// system path.
TEST(XdgEnvironmentTest, FollowsTheBaseDirectoryRules) {
    auto defaults = XdgEnvironment::fromVariables({{"HOME", "/home/u"}});
    EXPECT_EQ(defaults.dataHome, "/home/u/.local/share");
    EXPECT_EQ(defaults.configHome, "/home/u/.config");
    EXPECT_EQ(defaults.dataDirectories, (Paths{"/usr/local/share", "/usr/share"}));
    EXPECT_EQ(defaults.configDirectories, (Paths{"/etc/xdg"}));
    EXPECT_EQ(defaults.applicationsDirectories(),
              (Paths{"/home/u/.local/share/applications", "/usr/local/share/applications",
                     "/usr/share/applications"}));
    // No XDG_RUNTIME_DIR is given, so there is no session bus address.
    EXPECT_EQ(defaults.sessionBus(), std::nullopt);

    auto given = XdgEnvironment::fromVariables({
        {"HOME", "/home/u"},
        // Relative paths are ignored, as the rules ask.
        {"XDG_DATA_HOME", "relative/data"},
        {"XDG_CONFIG_HOME", "/cfg"},
        {"XDG_DATA_DIRS", "/a:relative:/b::/a"},
        {"XDG_RUNTIME_DIR", "/run/user/1"},
        {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
        {"LC_MESSAGES", "de_DE.UTF-8"},
        {"LANG", "fr_FR.UTF-8"},
    });
    // The relative XDG_DATA_HOME is ignored, so the default under HOME is used instead.
    EXPECT_EQ(given.dataHome, "/home/u/.local/share");
    EXPECT_EQ(given.configHome, "/cfg");
    // The relative item and the empty item between "::" are dropped, but the repeated "/a" is kept
    // here.
    EXPECT_EQ(given.dataDirectories, (Paths{"/a", "/b", "/a"}));
    // Unlike dataDirectories above, "/a/applications" appears only once here, so this list drops
    // the repeat.
    EXPECT_EQ(given.applicationsDirectories(),
              (Paths{"/home/u/.local/share/applications", "/a/applications", "/b/applications"}));
    // XDG_CURRENT_DESKTOP is split on ":" and lowercased, so "GNOME" becomes "gnome".
    EXPECT_EQ(given.currentDesktops, (Strings{"ubuntu", "gnome"}));
    // LC_MESSAGES is taken over LANG.
    EXPECT_EQ(given.messagesLocale, "de_DE.UTF-8");
    // The bus address is derived from XDG_RUNTIME_DIR, as "unix:path=" followed by that directory
    // and "/bus".
    EXPECT_EQ(given.sessionBus(), "unix:path=/run/user/1/bus");

    // Without HOME both homes stay empty. LC_ALL is taken over LANG.
    auto homeless = XdgEnvironment::fromVariables({{"LC_ALL", "C"}, {"LANG", "de_DE"}});
    EXPECT_TRUE(homeless.dataHome.empty());
    EXPECT_TRUE(homeless.configHome.empty());
    EXPECT_EQ(homeless.messagesLocale, "C");
}

// A temporary desktop: home, data and config directories, and a bin directory on the
// search path with stand-ins for programs.
class XdgDesktopTest : public ::testing::Test {
protected:
    XdgDesktopTest() {
        // The "home" directory itself is never made. The tests here only use the other five
        // directories.
        for (const char* sub : {"data/applications", "usr/applications", "config", "etc", "bin"}) {
            std::filesystem::create_directories(root.path() / sub);
        }
        environment = XdgEnvironment::fromVariables({
            {"HOME", (root.path() / "home").string()},
            {"XDG_DATA_HOME", (root.path() / "data").string()},
            {"XDG_DATA_DIRS", (root.path() / "usr").string()},
            {"XDG_CONFIG_HOME", (root.path() / "config").string()},
            {"XDG_CONFIG_DIRS", (root.path() / "etc").string()},
            {"XDG_CURRENT_DESKTOP", "Test"},
            {"LANG", "de_DE.UTF-8"},
            {"PATH", (root.path() / "bin").string()},
            // Nobody listens there.
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root.path() / "no-bus").string()},
        });
        // The catalog covers the data home's applications directory first, then the one under
        // "usr".
        catalog =
            std::make_shared<platform::DesktopEntryCatalog>(environment.applicationsDirectories());
    }

    std::filesystem::path entry(const std::string& directory, const std::string& id,
                                const std::string& body) {
        // "data" puts the entry in the user's data home and "usr" in the system data directory.
        // Each entry gets the Application header.
        auto file = root.path() / directory / "applications" / id;
        platform::testing::writeFile(file, "[Desktop Entry]\nType=Application\n" + body);
        return file;
    }
    void write(const std::string& relative, const std::string& text) {
        // Parent directories are made first, so writes to nested paths such as "elsewhere/..."
        // succeed.
        std::filesystem::create_directories((root.path() / relative).parent_path());
        platform::testing::writeFile(root.path() / relative, text);
    }
    // An executable stand-in for a program; the tests record launches and never run it.
    std::filesystem::path program(const std::string& name) {
        auto file = root.path() / "bin" / name;
        platform::testing::writeFile(file, "#!/bin/sh\nexit 0\n");
        // owner_all sets the execute bit, which PATH lookups need to count the file as a program.
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return file;
    }

    platform::testing::TemporaryDirectory root;
    XdgEnvironment environment;
    std::shared_ptr<platform::DesktopEntryCatalog> catalog;
};

TEST_F(XdgDesktopTest, BundlesAreMadeFromDesktopEntries) {
    auto file = entry("usr", "org.example.Files.desktop",
                      "Name=Files\nName[de]=Dateien\nExec=/usr/bin/files --new-window %U\n"
                      "Icon=system-file-manager\nNoDisplay=false\n");
    auto quiet = entry("data", "daemon.desktop", "Name=Daemon\nExec=daemon\nNoDisplay=true\n");
    // The third argument is this process's own program path, which only matters for mainBundle.
    platform::XdgBundles bundles{environment, catalog, "/usr/bin/test-program"};

    auto files = bundles.bundle(file);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->url, file);
    // The identifier is the desktop file ID with its ".desktop" suffix kept.
    EXPECT_EQ(files->bundleIdentifier, "org.example.Files.desktop");
    // The executable is the file name of Exec's first word, with the "--new-window" and "%U" words
    // left out. NoDisplay=false adds no key.
    EXPECT_EQ(*files->infoDictionary,
              (platform::PropertyListDictionary{{"CFBundleIdentifier", "org.example.Files.desktop"},
                                                {"CFBundleName", "Files"},
                                                {"CFBundleExecutable", "files"},
                                                {"CFBundleIconFile", "system-file-manager"}}));
    // With LANG set to de_DE, only the Name[de] value goes into the localized dictionary.
    EXPECT_EQ(*files->localizedInfoDictionary,
              (platform::PropertyListDictionary{{"CFBundleName", "Dateien"}}));

    auto daemon = bundles.bundle(quiet);
    ASSERT_TRUE(daemon);
    // Hidden from menus, it is no agent's for that: whether its program is one is up to its
    // windows.
    EXPECT_EQ(daemon->infoDictionary->find("LSUIElement"), nullptr);
    // An entry with no localized keys gets no localized dictionary at all.
    EXPECT_FALSE(daemon->localizedInfoDictionary);

    // An entry outside the applications directories is named by its file.
    write("elsewhere/loose.desktop", "[Desktop Entry]\nType=Application\nName=Loose\nExec=x\n");
    // An entry outside the applications directories takes its identifier from its file name.
    EXPECT_EQ(bundles.bundle(root.path() / "elsewhere/loose.desktop")->bundleIdentifier,
              "loose.desktop");
    write("elsewhere/link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org\n");
    // A Link entry, a missing file and a directory all give no bundle.
    EXPECT_FALSE(bundles.bundle(root.path() / "elsewhere/link.desktop"));
    EXPECT_FALSE(bundles.bundle(root.path() / "missing.desktop"));
    EXPECT_FALSE(bundles.bundle(root.path() / "bin"));

    EXPECT_EQ(bundles.applicationURL("org.example.Files.desktop"), file);
    // Lookup needs the full identifier: without ".desktop" nothing is found.
    EXPECT_EQ(bundles.applicationURL("org.example.Files"), std::nullopt);
    // The program directory comes after the data home and the data directories.
    EXPECT_EQ(bundles.applicationsDirectories(),
              (Paths{root.path() / "data/applications", root.path() / "usr/applications",
                     platform::programsDirectory}));
}

// A program without an entry has a bundle of its name, found again by its location and by its
// identifier, whatever characters the name holds.
TEST_F(XdgDesktopTest, ProgramsWithoutAnEntryHaveBundlesOfTheirNames) {
    platform::XdgBundles bundles{environment, catalog, "/usr/bin/test-program"};
    // The names hold a slash, a percent sign, the dot names and non-ASCII letters, and each must
    // survive the round trip below.
    for (const std::string name : {"MyTool", "Xmessage", "a/b", "50%", "..", ".", "\u0422\u0443\u043b"}) {
        const platform::Bundle program = platform::programBundle(name);
        // The file name stands for the name in encoded form, so even "a/b", "." and ".." sit
        // directly in programsDirectory.
        EXPECT_EQ(program.url.parent_path(), platform::programsDirectory) << name;
        EXPECT_EQ(program.bundleIdentifier, "program:" + name);
        EXPECT_EQ(*program.infoDictionary,
                  (platform::PropertyListDictionary{{"CFBundleIdentifier", "program:" + name},
                                                    {"CFBundleName", name}}));
        // bundle() recovers the name from the URL and rebuilds the same identifier and dictionary.
        const auto found = bundles.bundle(program.url);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->bundleIdentifier, program.bundleIdentifier);
        EXPECT_EQ(found->infoDictionary, program.infoDictionary);
        EXPECT_EQ(bundles.applicationURL("program:" + name), program.url);
        // A program bundle has no icon of its own, so the generic executable theme icon is used.
        EXPECT_EQ(bundles.iconForFile(program.url), platform::Image::themeIcon("application-x-executable"));
    }
    // Locations there that no name makes.
    for (const char* file : {"%zz", "%2f", "a%2", ""}) {
        // A malformed escape, an encoded slash, a cut-off escape and an empty name are not what
        // programBundle makes, so they give no bundle.
        EXPECT_FALSE(bundles.bundle(platform::programsDirectory / file)) << file;
    }
    // An identifier with an empty name after "program:" has no URL.
    EXPECT_FALSE(bundles.applicationURL("program:"));
}

TEST_F(XdgDesktopTest, TheMainBundleIsTheBundleDirectoryOfTheProgram) {
    auto bundle = root.path() / "Quillary.app";
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    platform::PropertyListDictionary info{{"CFBundleIdentifier", "com.example.App"},
                                          {"CFBundleName", "App"},
                                          {"CFBundleIconFile", "AppIcon.png"}};
    auto bytes = platform::serializePropertyList(info);
    write("Quillary.app/Contents/Info.plist",
          std::string(bytes.bytes().begin(), bytes.bytes().end()));
    write("Quillary.app/Contents/Resources/AppIcon.png", "png");

    // The program sits in Contents/MacOS, so the main bundle is the ".app" directory two levels
    // up, described by its Info.plist.
    platform::XdgBundles inBundle{environment, catalog, bundle / "Contents/MacOS/Quillary"};
    EXPECT_EQ(inBundle.mainBundle().url, bundle);
    EXPECT_EQ(inBundle.mainBundle().bundleIdentifier, "com.example.App");
    EXPECT_EQ(*inBundle.mainBundle().infoDictionary, info);
    EXPECT_EQ(inBundle.applicationURL("com.example.App"), bundle);
    // CFBundleIconFile is resolved inside Contents/Resources of that bundle.
    EXPECT_EQ(inBundle.iconForFile(bundle), Image::file(bundle / "Contents/Resources/AppIcon.png"));

    // A program outside any bundle gets its own directory as the URL, with no identifier or
    // dictionary.
    platform::XdgBundles loose{environment, catalog, root.path() / "bin" / "tool"};
    EXPECT_EQ(loose.mainBundle().url, root.path() / "bin");
    EXPECT_FALSE(loose.mainBundle().bundleIdentifier);
    EXPECT_FALSE(loose.mainBundle().infoDictionary);
}

TEST_F(XdgDesktopTest, IconsOfFiles) {
    platform::XdgBundles bundles{environment, catalog, "/usr/bin/test-program"};
    // Cases: a theme name, an absolute file, a relative path with ".." (refused), and no Icon line
    // (no icon).
    const std::vector<std::pair<std::string, std::optional<Image>>> cases = {
        {"Icon=accessories-text-editor\n", Image::themeIcon("accessories-text-editor")},
        {"Icon=/opt/app/icon.png\n", Image::file("/opt/app/icon.png")},
        {"Icon=../../etc/icon.png\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        // Each case overwrites the same entry, so each result reflects that case's line alone.
        auto file = entry("usr", "icon.desktop", "Name=Icon\nExec=x\n" + line);
        EXPECT_EQ(bundles.iconForFile(file), expected) << line;
    }
    // A directory gets the "folder" theme icon, and a missing file gets no icon.
    EXPECT_EQ(bundles.iconForFile(root.path() / "bin"), Image::themeIcon("folder"));
    EXPECT_EQ(bundles.iconForFile(root.path() / "missing.desktop"), std::nullopt);
}

TEST_F(XdgDesktopTest, DefaultApplicationsFollowTheMimeAppsFilesInOrder) {
    entry("usr", "files.desktop", "Name=Files\nExec=files %U\nMimeType=inode/directory;\n");
    entry("usr", "other-files.desktop", "Name=Other\nExec=other %U\nMimeType=inode/directory;\n");
    entry("usr", "browser.desktop", "Name=Browser\nExec=browser %u\n");
    auto defaultFor = [&] {
        return platform::defaultApplication(environment, *catalog, "inode/directory");
    };

    // No list: an entry that names the type.
    EXPECT_EQ(defaultFor(), "files.desktop");
    // The system list removes files.desktop, so the other installed entry declaring the type is
    // chosen.
    write("usr/applications/mimeapps.list",
          "[Removed Associations]\ninode/directory=files.desktop\n");
    EXPECT_EQ(defaultFor(), "other-files.desktop");
    // defaults.list in the same directory names browser.desktop, which wins even though its entry
    // declares no MimeType.
    write("usr/applications/defaults.list",
          "[Default Applications]\ninode/directory=browser.desktop\n");
    EXPECT_EQ(defaultFor(), "browser.desktop");
    // Applications that are not installed are passed over.
    write("etc/mimeapps.list",
          "[Default Applications]\ninode/directory=missing.desktop;files.desktop;\n");
    // The config directory's list outranks the data directory's lists. missing.desktop is skipped,
    // and files.desktop comes back despite its removal lower down.
    EXPECT_EQ(defaultFor(), "files.desktop");
    write("config/mimeapps.list", "[Default Applications]\ninode/directory=other-files.desktop\n");
    // The user's config home outranks the config directories.
    EXPECT_EQ(defaultFor(), "other-files.desktop");
    write("config/test-mimeapps.list", "[Default Applications]\ninode/directory=browser.desktop\n");
    // "test-mimeapps.list" is named after the lowercased XDG_CURRENT_DESKTOP "Test". It outranks
    // the plain mimeapps.list in the same directory.
    EXPECT_EQ(defaultFor(), "browser.desktop");
    // A type with no association and no entry declaring it has no default.
    EXPECT_EQ(platform::defaultApplication(environment, *catalog, "x-scheme-handler/none"),
              std::nullopt);

    platform::XdgOpener opener{environment, catalog};
    // The file viewer is the default application for inode/directory, which is browser.desktop
    // after the steps above.
    EXPECT_EQ(opener.fileViewerBundleIdentifier(), "browser.desktop");
}

TEST_F(XdgDesktopTest, UserDirectoriesAreTheConfigAndDataHomes) {
    using Kind = platform::UserDirectories::Kind;
    platform::XdgUserDirectories directories{environment};
    // The library directory is the config home.
    EXPECT_EQ(directories.url(Kind::library, false), root.path() / "config");

    auto dataHome = root.path() / "fresh" / "data";
    environment.dataHome = dataHome;
    platform::XdgUserDirectories fresh{environment};
    // Asking without creating returns the data home and leaves it unmade.
    EXPECT_EQ(fresh.url(Kind::applicationSupport, false), dataHome);
    EXPECT_FALSE(std::filesystem::exists(dataHome));
    // Asking with creation makes the directory, and the stat below shows it is made with mode
    // 0700.
    EXPECT_EQ(fresh.url(Kind::applicationSupport, true), dataHome);
    struct stat status {};
    ASSERT_EQ(::stat(dataHome.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A file in the way, and no home at all.
    write("blocked", "a file");
    environment.dataHome = root.path() / "blocked" / "data";
    // A regular file where a parent directory should be makes creation fail with NSError.
    EXPECT_THROW(platform::XdgUserDirectories{environment}.url(Kind::applicationSupport, true),
                 platform::NSError);
    auto homeless = XdgEnvironment::fromVariables({});
    // With no HOME there is no config home, so even a lookup that creates nothing throws.
    EXPECT_THROW(platform::XdgUserDirectories{homeless}.url(Kind::library, false),
                 platform::NSError);
}

// The opener with its launches recorded.
class XdgOpenerTest : public XdgDesktopTest {
protected:
    platform::XdgOpener opener() {
        // The launcher records each launch and returns starts, so a test can make every launch
        // fail by setting starts to false.
        return platform::XdgOpener{environment, catalog,
                                   [this](const platform::ProcessLaunch& launch) {
                                       launches.push_back(launch);
                                       return starts;
                                   }};
    }
    Strings command(std::size_t index) const {
        // at() makes a missing launch fail loudly instead of reading past the end.
        Strings line{launches.at(index).executable.string()};
        line.insert(line.end(), launches[index].arguments.begin(), launches[index].arguments.end());
        return line;
    }

    std::vector<platform::ProcessLaunch> launches;
    bool starts = true;
};

TEST_F(XdgOpenerTest, OpensURLsThroughTheDesktopsOpenerAsOneArgument) {
    auto xdgOpen = program("xdg-open");
    auto open = opener();
    // Spaces, ";", "$()" and backticks must reach the opener untouched, as one argument with no
    // shell involved.
    const std::string tricky = "https://example.org/a b;$(id)`id`";
    EXPECT_TRUE(open.openURL(tricky));
    EXPECT_TRUE(open.openURL("/home/user/My File.txt"));
    EXPECT_TRUE(open.openURL("file:///home/user/x.txt"));
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(command(0), (Strings{xdgOpen.string(), tricky}));
    EXPECT_EQ(command(1), (Strings{xdgOpen.string(), "/home/user/My File.txt"}));
    // Launches are started in a new session.
    EXPECT_TRUE(launches[0].newSession);

    // What could pass for an option, or names nothing, is refused before anything starts.
    for (const char* refused :
         {"--help", "-x", "relative/file.txt", "", ":no-scheme", "1http://x"}) {
        // Strings that start with "-", relative paths, empty strings, an empty scheme and a scheme
        // that starts with a digit are refused.
        EXPECT_FALSE(open.openURL(refused)) << refused;
    }
    // Refused strings recorded no launch.
    EXPECT_EQ(launches.size(), 3u);

    starts = false;
    // A launcher that reports failure makes openURL return false.
    EXPECT_FALSE(open.openURL("https://example.org"));
}

TEST_F(XdgOpenerTest, FallsBackToGioAndFailsWithoutAnyOpener) {
    auto open = opener();
    // PATH holds no opener yet, so nothing is recorded.
    EXPECT_FALSE(open.openURL("https://example.org"));
    EXPECT_TRUE(launches.empty());
    auto gio = program("gio");
    EXPECT_TRUE(open.openURL("https://example.org"));
    // gio is given "open" before the URL.
    EXPECT_EQ(command(0), (Strings{gio.string(), "open", "https://example.org"}));
}

TEST_F(XdgOpenerTest, StartsOnlyInstalledApplicationsFromTheirEntries) {
    auto xdgOpen = program("xdg-open");
    auto editor = program("editor");
    auto installed = entry("usr", "editor.desktop", "Name=Editor\nExec=editor --new %F\n");
    // An installed entry is started from its Exec directly. "%F" with no files adds nothing.
    EXPECT_TRUE(opener().openURL(installed.string()));
    EXPECT_TRUE(opener().openURL("file://" + installed.string()));
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(command(0), (Strings{editor.string(), "--new"}));
    EXPECT_EQ(command(1), command(0));

    // An entry from anywhere else could run anything: it is only handed to the opener.
    write("Downloads/evil.desktop",
          "[Desktop Entry]\nType=Application\nName=Evil\nExec=editor --evil\n");
    auto evil = root.path() / "Downloads" / "evil.desktop";
    // The entry is not in an applications directory, so it is passed to xdg-open as a path instead
    // of its Exec being run.
    EXPECT_TRUE(opener().openURL(evil.string()));
    EXPECT_EQ(command(2), (Strings{xdgOpen.string(), evil.string()}));

    // An installed entry whose program is nowhere starts nothing.
    auto broken = entry("usr", "broken.desktop", "Name=Broken\nExec=not-installed\n");
    // The Exec program is not on PATH, so openURL fails and launches stays at three.
    EXPECT_FALSE(opener().openURL(broken.string()));
    EXPECT_EQ(launches.size(), 3u);
}

// The session bus address points at a socket nobody listens on, so revealing falls back to the
// default folder viewer.
TEST_F(XdgOpenerTest, WithoutAFileManagerOnTheBusTheViewerOpensTheFolders) {
    auto viewer = program("viewer");
    entry("usr", "viewer.desktop",
          "Name=Viewer\nExec=viewer --select %U\nMimeType=inode/directory;\n");
    opener().revealInFileViewer({root.path() / "a" / "one.txt", root.path() / "a" / "two.txt",
                                 root.path() / "b c" / "three", "", "/"});
    ASSERT_EQ(launches.size(), 1u);
    // All folders go to one launch through %U as file URIs, with "b c" encoded by fileURI.
    EXPECT_EQ(command(0),
              (Strings{viewer.string(), "--select", platform::fileURI(root.path() / "a"),
                       platform::fileURI(root.path() / "b c"), "file:///"}));

    // No file viewer at all: the desktop's opener opens each folder.
    std::filesystem::remove(root.path() / "usr/applications/viewer.desktop");
    auto xdgOpen = program("xdg-open");
    opener().revealInFileViewer({root.path() / "a" / "one.txt"});
    ASSERT_EQ(launches.size(), 2u);
    // xdg-open gets the folder's plain path, not a URI.
    EXPECT_EQ(command(1), (Strings{xdgOpen.string(), (root.path() / "a").string()}));

    opener().revealInFileViewer({});
    // An empty list starts nothing.
    EXPECT_EQ(launches.size(), 2u);
}

TEST(StartProgramTest, ReportsWhatTheProgramSaysWhileWaitingBriefly) {
    using namespace std::chrono_literals;
    // The result follows the exit status, and an executable that cannot be found gives false.
    EXPECT_TRUE(platform::startProgram({.executable = "/bin/true"}, 10s));
    EXPECT_FALSE(platform::startProgram({.executable = "/bin/false"}, 10s));
    EXPECT_FALSE(platform::startProgram({.executable = "/nonexistent/program"}, 10s));
    // Still running when the patience ends: started, and reaped later.
    auto before = std::chrono::steady_clock::now();
    // With 0ms patience the sleep is still running, which counts as started, and the call returns
    // well before the sleep ends.
    EXPECT_TRUE(platform::startProgram({.executable = "/bin/sleep", .arguments = {"1"}}, 0ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

}  // namespace
