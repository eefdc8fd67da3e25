// The catalog of installed applications over temporary XDG data directories: which entry
// an id stands for, and which entry a running process belongs to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::ApplicationTraits;
using platform::DesktopEntryCatalog;

class DesktopEntryCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& directory : {home, system}) std::filesystem::create_directories(directory);
    }

    void write(const std::filesystem::path& directory, const std::string& name,
               const std::string& body) {
        std::filesystem::create_directories((directory / name).parent_path());
        platform::testing::writeFile(directory / name, "[Desktop Entry]\n" + body);
    }
    void application(const std::filesystem::path& directory, const std::string& name,
                     const std::string& body) {
        write(directory, name, "Type=Application\n" + body);
    }
    // Which entry the catalog finds for each process: the id expected, or none.
    struct MatchCase {
        const char* what;
        ApplicationTraits traits;
        const char* expected;
    };
    void expectMatches(const std::vector<MatchCase>& cases) {
        for (const auto& c : cases) {
            auto found = catalog.match(c.traits);
            if (c.expected) {
                ASSERT_NE(found, nullptr) << c.what;
                EXPECT_EQ(found->id, c.expected) << c.what;
            } else {
                EXPECT_EQ(found, nullptr) << c.what << ": " << found->id;
            }
        }
    }
    std::string nameOf(const std::string& id) {
        auto found = catalog.find(id);
        return found ? found->entry.string("Name").value_or("?") : "none";
    }

    platform::testing::TemporaryDirectory root;
    std::filesystem::path home = root.path() / "home" / "applications";
    std::filesystem::path system = root.path() / "usr" / "applications";
    DesktopEntryCatalog catalog{{home, system, root.path() / "missing" / "applications"}};
};

TEST_F(DesktopEntryCatalogTest, TheMostImportantDirectoryDecidesEachId) {
    application(system, "editor.desktop", "Name=System Editor\nExec=editor\n");
    application(home, "editor.desktop", "Name=My Editor\nExec=editor\n");
    application(system, "gone.desktop", "Name=Gone\nExec=gone\n");
    write(home, "gone.desktop", "Hidden=true\n");
    application(system, "kept.desktop", "Name=Kept\nExec=kept\n");
    platform::testing::writeFile(home / "kept.desktop", "not a desktop entry at all");
    write(system, "link.desktop", "Type=Link\nName=Link\nURL=https://example.org\n");
    application(system, "vendor/tool.desktop", "Name=Vendor Tool\nExec=tool\n");

    EXPECT_EQ(nameOf("editor.desktop"), "My Editor");
    EXPECT_EQ(catalog.find("editor.desktop")->file, home / "editor.desktop");
    // A hidden entry deletes the id below it too.
    EXPECT_EQ(nameOf("gone.desktop"), "none");
    // A file that is no entry takes no id.
    EXPECT_EQ(nameOf("kept.desktop"), "Kept");
    EXPECT_EQ(nameOf("link.desktop"), "none");
    EXPECT_EQ(nameOf("vendor-tool.desktop"), "Vendor Tool");

    std::vector<std::string> ids;
    for (const auto& entry : catalog.all()) ids.push_back(entry->id);
    EXPECT_EQ(ids,
              (std::vector<std::string>{"editor.desktop", "kept.desktop", "vendor-tool.desktop"}));

    EXPECT_EQ(catalog.findFile(system / "vendor" / "tool.desktop")->id, "vendor-tool.desktop");
    EXPECT_EQ(catalog.findFile(system / "editor.desktop"), nullptr);
}

TEST_F(DesktopEntryCatalogTest, SeesApplicationsInstalledAndRemovedLater) {
    EXPECT_EQ(nameOf("late.desktop"), "none");
    application(system, "late.desktop", "Name=Late\nExec=late\n");
    EXPECT_EQ(nameOf("late.desktop"), "Late");
    application(system, "sub/deeper.desktop", "Name=Deeper\nExec=deeper\n");
    EXPECT_EQ(nameOf("sub-deeper.desktop"), "Deeper");
    std::filesystem::remove(system / "late.desktop");
    EXPECT_EQ(nameOf("late.desktop"), "none");
    // A directory made after the catalog was first read counts too.
    std::filesystem::create_directories(root.path() / "missing" / "applications");
    application(root.path() / "missing" / "applications", "new.desktop", "Name=New\nExec=new\n");
    EXPECT_EQ(nameOf("new.desktop"), "New");
}

TEST_F(DesktopEntryCatalogTest, MatchesProcessesByIdClassAndExecutable) {
    application(system, "org.example.Editor.desktop", "Name=Editor\nExec=editor-bin %F\n");
    application(system, "viewer.desktop",
                "Name=Viewer\nStartupWMClass=ViewerMain\nExec=/opt/viewer/bin/view %U\n");
    // Named like the viewer's class, but the viewer says it owns that class.
    application(system, "viewermain.desktop", "Name=Impostor\nExec=impostor\n");
    application(system, "terminal.desktop", "Name=Terminal\nExec=term\n");
    application(system, "a-helper.desktop",
                "Name=Helper\nNoDisplay=true\nExec=/usr/bin/tool --x\n");
    application(system, "tool.desktop", "Name=Tool\nExec=env A=1 tool\n");

    const std::vector<MatchCase> cases = {
        {"application id", {.applicationId = "org.example.Editor"}, "org.example.Editor.desktop"},
        {"application id first",
         {.applicationId = "org.example.Editor", .className = "ViewerMain"},
         "org.example.Editor.desktop"},
        {"unknown application id, then class",
         {.applicationId = "org.unknown", .className = "ViewerMain"},
         "viewer.desktop"},
        {"StartupWMClass by instance", {.instanceName = "ViewerMain"}, "viewer.desktop"},
        {"StartupWMClass is case-sensitive", {.className = "viewerMAIN"}, "viewermain.desktop"},
        {"id by class, any case",
         {.instanceName = "xterm", .className = "TERMINAL"},
         "terminal.desktop"},
        {"executable, shown entry first", {.executableNames = {"tool"}}, "tool.desktop"},
        {"executable by file name", {.executableNames = {"python3", "view"}}, "viewer.desktop"},
        {"executable of a hidden entry",
         {.executableNames = {"editor-bin"}},
         "org.example.Editor.desktop"},
        {"nothing fits", {.className = "Unknown", .executableNames = {"unknown"}}, nullptr},
        {"nothing said", {}, nullptr},
    };
    expectMatches(cases);
}

TEST_F(DesktopEntryCatalogTest, OfSeveralEntriesOfOneExecutableTheOneThatDescribesTheProcess) {
    // Two entries of one editor, the settings first by file name; a helper of it hidden from
    // menus; a tool known by a hidden entry only; an interpreter's entry, hidden as Debian has
    // it.
    application(system, "a-editor-settings.desktop",
                "Name=Editor Settings\nExec=editor --preferences\n");
    application(system, "org.example.editor.desktop", "Name=Text Editor\nExec=editor %U\n");
    application(system, "b-editor-hidden.desktop",
                "Name=Editor Helper\nNoDisplay=true\nExec=editor\n");
    application(system, "tool-daemon.desktop", "Name=Tool Daemon\nNoDisplay=true\nExec=toold\n");
    application(system, "python3.11.desktop",
                "Name=Python (v3.11)\nNoDisplay=true\nExec=/usr/bin/python3.11\n");
    application(system, "wish.desktop", "Name=Wish\nExec=wish8.6\n");

    const std::vector<MatchCase> cases = {
        {"the id's last part names the class",
         {.className = "Editor", .executableNames = {"editor"}},
         "org.example.editor.desktop"},
        {"the class before the arguments",
         {.className = "Editor", .executableNames = {"editor"}, .arguments = {"--preferences"}},
         "org.example.editor.desktop"},
        {"no class: the entry the arguments bear out, files aside",
         {.executableNames = {"editor"}, .arguments = {"notes.txt"}},
         "org.example.editor.desktop"},
        {"no class: started with the settings' options",
         {.executableNames = {"editor"}, .arguments = {"--preferences"}},
         "a-editor-settings.desktop"},
        {"the Name names the class",
         {.className = "Editor Helper", .executableNames = {"editor"}},
         "b-editor-hidden.desktop"},
        {"a hidden entry claims a process without windows of its own",
         {.executableNames = {"toold"}},
         "tool-daemon.desktop"},
        {"but not one with ordinary windows",
         {.className = "Toold", .executableNames = {"toold"}, .hasOrdinaryWindows = true},
         nullptr},
        {"an interpreter names no program",
         {.instanceName = "tk",
          .className = "Tk",
          .executableNames = {"python3.11", "python3"},
          .arguments = {"calc.py"},
          .hasOrdinaryWindows = true},
         nullptr},
        {"nor does a versioned shell of Tk",
         {.className = "Toplevel", .executableNames = {"wish8.6"}},
         nullptr},
        {"an interpreter's entry still named by the class",
         {.className = "Wish", .executableNames = {"wish8.6"}},
         "wish.desktop"},
    };
    expectMatches(cases);
}

TEST_F(DesktopEntryCatalogTest, AProgramWithOrdinaryWindowsIsAnApplicationWhateverNoDisplaySays) {
    // A file manager's entries as Debian's Caja has them, all of one program: its own, hidden
    // from menus and named like its class; its handler of folders, hidden too; its browser,
    // shown. A viewer that an entry hidden from menus claims by its class, a daemon known by its
    // executable alone, and a file manager run by an interpreter.
    application(system, "filer.desktop", "Name=Filer\nNoDisplay=true\nExec=/usr/bin/filer\n");
    application(system, "filer-folder-handler.desktop",
                "Name=Filer\nNoDisplay=true\nExec=/usr/bin/filer --no-desktop %U\n"
                "MimeType=inode/directory;\n");
    application(system, "filer-browser.desktop",
                "Name=Filer\nExec=/usr/bin/filer --no-desktop --browser %U\n");
    application(system, "viewer-hidden.desktop",
                "Name=Viewer\nNoDisplay=true\nStartupWMClass=ViewerMain\nExec=viewer\n");
    application(system, "tool-daemon.desktop", "Name=Tool Daemon\nNoDisplay=true\nExec=toold\n");
    application(system, "pyfiles.desktop",
                "Name=Py Files\nExec=python3 /usr/share/pyfiles/files.py %U\n"
                "MimeType=inode/directory;\n");

    const ApplicationTraits filerTraits{.instanceName = "filer",
                                        .className = "Filer",
                                        .executableNames = {"filer"},
                                        .arguments = {"--no-desktop", "/tmp"},
                                        .hasOrdinaryWindows = true};
    auto without = [](ApplicationTraits traits) {
        traits.hasOrdinaryWindows = false;
        return traits;
    };
    auto startedAs = [](ApplicationTraits traits, std::vector<std::string> arguments) {
        traits.arguments = std::move(arguments);
        return traits;
    };
    const ApplicationTraits viewerTraits{
        .className = "ViewerMain", .executableNames = {"viewer"}, .hasOrdinaryWindows = true};
    const ApplicationTraits daemonTraits{
        .className = "Toold", .executableNames = {"toold"}, .hasOrdinaryWindows = true};
    const ApplicationTraits pythonTraits{.instanceName = "tk",
                                         .className = "Tk",
                                         .executableNames = {"python3"},
                                         .arguments = {"/usr/share/pyfiles/files.py"},
                                         .hasOrdinaryWindows = true};
    using platform::ActivationPolicy;
    constexpr auto regular = ActivationPolicy::regular;
    constexpr auto accessory = ActivationPolicy::accessory;
    struct Case {
        const char* what;
        ApplicationTraits traits;
        const char* fileManager;
        const char* expected;
        ActivationPolicy policy;
    };
    const std::vector<Case> cases = {
        {"by class, with ordinary windows", viewerTraits, "", "viewer-hidden.desktop", regular},
        {"by class, without", without(viewerTraits), "", "viewer-hidden.desktop", accessory},
        {"by the entry's name, with ordinary windows", filerTraits, "", "filer.desktop", regular},
        {"by the entry's name, without", without(filerTraits), "", "filer.desktop", accessory},
        // Found by its executable alone, the entry does not claim a program with windows,
        // which goes by its class instead.
        {"by executable, with ordinary windows", daemonTraits, "", nullptr, regular},
        {"by executable, without", without(daemonTraits), "", "tool-daemon.desktop", accessory},
        // The file manager goes by its handler of folders, however it was started.
        {"the file manager, started as its handler starts it", filerTraits,
         "filer-folder-handler.desktop", "filer-folder-handler.desktop", regular},
        {"the file manager, drawing the desktop",
         startedAs(filerTraits, {"--force-desktop", "--no-default-window"}),
         "filer-folder-handler.desktop", "filer-folder-handler.desktop", regular},
        {"the file manager, with only its desktop",
         without(startedAs(filerTraits, {"--force-desktop"})), "filer-folder-handler.desktop",
         "filer-folder-handler.desktop", accessory},
        {"the file manager's handler claims no other program", viewerTraits,
         "filer-folder-handler.desktop", "viewer-hidden.desktop", regular},
        {"a file manager run by an interpreter claims none of its processes", pythonTraits,
         "pyfiles.desktop", nullptr, regular},
        {"a file manager not installed", filerTraits, "missing.desktop", "filer.desktop", regular},
    };
    for (const Case& c : cases) {
        auto found = catalog.match(c.traits, c.fileManager);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr) << c.what << ": " << found->id;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_EQ(found->id, c.expected) << c.what;
        EXPECT_EQ(platform::activationPolicyOf(*found, c.traits), c.policy) << c.what;
    }
}

TEST(InterpreterTest, TellsInterpretersByTheirNamesVersionedOrNot) {
    for (const char* name :
         {"python", "python3", "python3.11", "perl", "perl5.36.0", "ruby3.1", "node", "nodejs",
          "java", "sh", "bash", "dash", "wish", "wish8.6", "tclsh8.6", "pypy3", "zsh", "lua5.4",
          "php8.2", "gjs"}) {
        EXPECT_TRUE(platform::isInterpreter(name)) << name;
    }
    for (const char* name :
         {"mousepad", "xterm", "pythonista", "bashful", "3.11", "", "javac", "python3-config"}) {
        EXPECT_FALSE(platform::isInterpreter(name)) << name;
    }
}

}  // namespace
