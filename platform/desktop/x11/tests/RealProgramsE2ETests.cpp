// Which running programs the X11 workspace makes applications of, and under which name and
// identity, with real Debian programs on a private Xvfb display with openbox: Python with Tk
// and Tk's shell (e2e/TkPrograms.h), xterm, the tray trayer and LibreOffice Writer. The desktop
// entries are Debian's own, read from /usr/share/applications, after those a test writes into its
// own data directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/Caja.h"
#include "e2e/ChildProcess.h"
#include "e2e/Dispatch.h"
#include "e2e/DisplayProcesses.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/TkPrograms.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/XdgBundles.h"
#include "platform/testing/TestSupport.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::RunningApplication;
using platform::X11Connection;
using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;
using namespace std::chrono_literals;
using Application = std::shared_ptr<RunningApplication>;

constexpr auto patience = quillary::e2e::patience;

class RealProgramsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        std::filesystem::create_directories(applications);
        connection = X11Connection::open(display_->name());
        windows = std::make_unique<platform::X11Windows>(*connection);
    }
    void TearDown() override {
        announcements.clear();
        programs.clear();
        // Every window gone, so that the next test starts on an empty desktop.
        EXPECT_TRUE(pumpUntil([&] { return windows->clientList().empty(); }));
        workspace.reset();
    }

    // The workspace, once the test has written its entries: its own directory first, then
    // Debian's.
    void makeWorkspace(std::shared_ptr<const platform::XdgIconTheme> iconTheme = nullptr,
                       const std::string& fileManager = {}) {
        platform::X11WorkspaceOptions options{
            .mainBundle = {.url = "/opt/Own.app", .bundleIdentifier = "com.example.Own"},
            .locale = "C",
            .iconTheme = std::move(iconTheme),
            .fileManager = fileManager};
        catalog = std::make_shared<platform::DesktopEntryCatalog>(
            std::vector<std::filesystem::path>{applications, "/usr/share/applications"});
        workspace = platform::makeX11Workspace(connection, catalog, options);
    }

    // Keeps what the workspace announces from now on in `launched` and `terminated`.
    void recordAnnouncements() {
        workspace->observeLaunches([&](const Application& a) { launched.push_back(a); })
            .store(announcements);
        workspace->observeTerminations([&](const Application& a) { terminated.push_back(a); })
            .store(announcements);
    }

    ChildProcess& start(const std::vector<std::string>& arguments, bool pipeInput = false) {
        ChildProcess::Options options;
        options.environment = display_->environment();
        options.pipeInput = pipeInput;
        programs.push_back(std::make_unique<ChildProcess>(arguments, options));
        return *programs.back();
    }
    ChildProcess& startTk(const std::vector<std::string>& titles, bool pipeInput = false) {
        return start(tk.wish(titles), pipeInput);
    }
    ChildProcess& startPython(const std::vector<std::string>& titles) {
        return start(tk.python(titles));
    }

    bool pumpUntil(const std::function<bool()>& condition,
                   X11Connection::Clock::duration limit = patience) {
        return quillary::e2e::dispatchUntil(*connection, condition, limit);
    }
    // The titles of the managed windows.
    std::set<std::string> managedTitles() {
        std::set<std::string> titles;
        for (xcb_window_t window : windows->clientList()) {
            try {
                if (auto title = windows->title(window)) titles.insert(*title);
            } catch (const platform::X11Error&) {
                // gone meanwhile
            }
        }
        return titles;
    }
    bool managesAll(const std::set<std::string>& titles) {
        const std::set<std::string> managed = managedTitles();
        return std::includes(managed.begin(), managed.end(), titles.begin(), titles.end());
    }
    // The application of the process once the workspace lists it.
    Application listed(pid_t pid) {
        Application found;
        EXPECT_TRUE(pumpUntil([&] {
            return (found = workspace->runningApplication(pid)) != nullptr;
        })) << "process "
            << pid << " never listed";
        return found;
    }
    // The names and processes of the applications listed, for a failing test's message.
    static std::string listing(platform::Workspace& seen) {
        std::string text;
        for (const Application& application : seen.runningApplications()) {
            text += application->localizedName().value_or("(no name)") + " (" +
                    std::to_string(application->processIdentifier()) + ") ";
        }
        return text;
    }
    // Whether the application is one the panel's menu offers: its bundle is no agent's.
    bool isOffered(const Application& application) {
        const platform::XdgBundles bundles{platform::XdgEnvironment{}, catalog, "/opt/Own/own"};
        auto bundle = bundles.bundle(*application->bundleURL());
        if (!bundle || !bundle->infoDictionary) return false;
        const platform::PropertyListValue* agent = bundle->infoDictionary->find("LSUIElement");
        return !(agent && agent->boolean() && *agent->boolean());
    }

    static std::unique_ptr<PrivateDisplay> display_;
    platform::testing::TemporaryDirectory root;
    std::filesystem::path applications = root.path() / "data" / "applications";
    quillary::e2e::TkPrograms tk{root.path() / "programs"};
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::shared_ptr<platform::DesktopEntryCatalog> catalog;
    std::shared_ptr<platform::Workspace> workspace;
    std::vector<Application> launched, terminated;
    platform::CancellableBag announcements;
    std::vector<std::unique_ptr<ChildProcess>> programs;
};

std::unique_ptr<PrivateDisplay> RealProgramsTest::display_;

// Leaves LibreOffice's profile in the configuration directory as an earlier start of the
// installed version leaves it. Started afresh, LibreOffice first tests how the display draws, at
// length (minutes on a busy machine), which plays no part in what its tests look at.
void seedOfficeProfile(const std::filesystem::path& configuration) {
    // The installed version, as its registry states it.
    std::ifstream registry{"/usr/lib/libreoffice/share/registry/main.xcd"};
    const std::string text{std::istreambuf_iterator<char>(registry),
                           std::istreambuf_iterator<char>()};
    const std::size_t key = text.find("<prop oor:name=\"ooSetupVersion\">");
    const std::size_t start = text.find("<value>", key);
    const std::size_t end = text.find("</value>", start);
    ASSERT_TRUE(key != std::string::npos && start != std::string::npos && end != std::string::npos);
    const std::string version = text.substr(start + 7, end - start - 7);
    const std::filesystem::path profile = configuration / "libreoffice" / "4" / "user";
    std::filesystem::create_directories(profile);
    platform::testing::writeFile(
        profile / "registrymodifications.xcu",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
        "oor:op=\"fuse\"><value>false</value></prop></item>\n"
        "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
        "oor:op=\"fuse\"><value>" +
            version + "</value></prop></item>\n</oor:items>\n");
}

TEST_F(RealProgramsTest, APythonProgramIsListedUnderItsWindowClass) {
    // Debian's python3.11 entry, hidden from menus, names the interpreter only.
    ASSERT_TRUE(std::filesystem::exists("/usr/share/applications/python3.11.desktop"));
    makeWorkspace();
    const pid_t pid = startPython({"Calculator"}).pid();
    Application application = listed(pid);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->localizedName(), "Tk");
    EXPECT_EQ(application->bundleIdentifier(), "program:Tk");
    EXPECT_EQ(application->activationPolicy(), platform::ActivationPolicy::regular);
    EXPECT_TRUE(isOffered(application));
}

TEST_F(RealProgramsTest, OfTwoEntriesOfOneProgramTheOneItWasStartedAs) {
    // As Debian's Mousepad has them: the settings entry first by file name, with an option
    // the program was not started with, and the editor's entry, whose id ends in its class.
    platform::testing::writeFile(applications / "org.example.xterm-settings.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Terminal Settings\n"
                                 "Exec=xterm -xrm preferences\n");
    platform::testing::writeFile(applications / "org.example.xterm.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Terminal\nExec=xterm\n");
    // Debian's xterm entry, which says it owns the class, would win over both.
    platform::testing::writeFile(applications / "debian-xterm.desktop",
                                 "[Desktop Entry]\nType=Application\nHidden=true\n");
    makeWorkspace();
    Application application = listed(start({"/usr/bin/xterm", "-T", "Shell"}).pid());
    ASSERT_TRUE(application);
    EXPECT_EQ(application->localizedName(), "Terminal");
    EXPECT_EQ(application->bundleIdentifier(), "org.example.xterm.desktop");
}

TEST_F(RealProgramsTest, EachTkProgramIsItsOwnApplicationNamedFromItsMainWindow) {
    makeWorkspace();
    const pid_t first = startTk({"Alpha", "Alpha 2", "Alpha 3"}).pid();
    const pid_t second = startTk({"Beta", "Beta 2"}).pid();
    const pid_t third = startPython({"Gamma", "Gamma 2"}).pid();
    const pid_t fourth = startPython({"Delta", "Delta 2", "Delta 3"}).pid();
    // Each process its own application, named by its main window's class: the script's name
    // for Tk's shell, "Tk" for Python's; never "Toplevel". Tk may map a further window before
    // the main one, and the program is named by its process until the main window shows: the
    // names are looked at once the workspace has seen every window.
    const std::map<pid_t, std::string> expected{
        {first, "Windows.tcl"}, {second, "Windows.tcl"}, {third, "Tk"}, {fourth, "Tk"}};
    const auto names = [&] {
        std::map<pid_t, std::string> seen;
        for (const auto& [pid, name] : expected) {
            Application application = workspace->runningApplication(pid);
            seen[pid] = application ? application->localizedName().value_or("") : "(none)";
        }
        return seen;
    };
    ASSERT_TRUE(pumpUntil([&] {
        return managesAll({"Alpha", "Alpha 2", "Alpha 3", "Beta", "Beta 2", "Gamma", "Gamma 2",
                           "Delta", "Delta 2", "Delta 3"}) &&
               names() == expected;
    })) << ::testing::PrintToString(names());
    EXPECT_EQ(workspace->runningApplications().size(), 5u);

    std::set<std::string> identities;
    for (pid_t pid : {first, second, third, fourth}) {
        Application application = workspace->runningApplication(pid);
        ASSERT_TRUE(application) << pid;
        EXPECT_EQ(application->processIdentifier(), pid);
        identities.insert(application->bundleIdentifier().value_or(""));
        EXPECT_TRUE(isOffered(application)) << pid;
    }
    // Distinct identities: the first of a class by its name, the others by their process too.
    EXPECT_EQ(identities.size(), 4u);
    EXPECT_TRUE(identities.count("program:Windows.tcl"));
    EXPECT_TRUE(identities.count("program:Tk"));
}

TEST_F(RealProgramsTest, AProgramSeenFirstByASecondaryWindowIsNamedAgainByItsMain) {
    makeWorkspace();
    recordAnnouncements();
    ChildProcess& program = startTk({"--withdrawn", "Main", "Helper"}, true);
    Application before = listed(program.pid());
    ASSERT_TRUE(before);
    EXPECT_NE(before->localizedName(), "Toplevel");

    program.writeLine("show");
    Application after;
    ASSERT_TRUE(pumpUntil([&] {
        after = workspace->runningApplication(program.pid());
        return after && after != before;
    })) << "never named again";
    EXPECT_EQ(after->localizedName(), "Windows.tcl");
    EXPECT_EQ(after->bundleIdentifier(), "program:Windows.tcl");
    EXPECT_TRUE(before->isTerminated());
    EXPECT_FALSE(after->isTerminated());
    EXPECT_EQ(launched, (std::vector<Application>{before, after}));
    EXPECT_EQ(terminated, std::vector<Application>{before});
}

TEST_F(RealProgramsTest, NamedAgainByAnEntryThatRunsItJoinsThatApplication) {
    // An entry that names the script's class: its processes are one application.
    platform::testing::writeFile(applications / "windows.tcl.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Windows\n"
                                 "Exec=windows.tcl\n");
    makeWorkspace();
    Application first = listed(startTk({"First"}).pid());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bundleIdentifier(), "windows.tcl.desktop");
    ChildProcess& second = startTk({"--withdrawn", "Second", "Helper"}, true);
    Application provisional = listed(second.pid());
    ASSERT_TRUE(provisional);
    EXPECT_NE(provisional, first);

    // As its provisional application goes, the process belongs to the entry's already.
    Application whenGone;
    bool gone = false;
    auto terminations = workspace->observeTerminations([&](const Application& application) {
        if (application != provisional) return;
        gone = true;
        whenGone = workspace->runningApplication(second.pid());
    });
    second.writeLine("show");
    ASSERT_TRUE(pumpUntil([&] { return gone; }));
    EXPECT_EQ(whenGone, first);
    EXPECT_EQ(workspace->runningApplication(second.pid()), first);
    EXPECT_FALSE(first->isTerminated());
}

TEST_F(RealProgramsTest, ATrayIsNoApplication) {
    makeWorkspace();
    std::vector<Application> launched;
    auto launches =
        workspace->observeLaunches([&](const Application& a) { launched.push_back(a); });
    const pid_t tray =
        start({"/usr/bin/trayer", "--edge", "bottom", "--widthtype", "pixel", "--width", "100"})
            .pid();
    // A program mapped after the tray: once it is listed, the tray has been seen.
    ASSERT_TRUE(pumpUntil([&] { return managesAll({"panel"}); }));
    const pid_t later = startTk({"Later"}).pid();
    ASSERT_TRUE(listed(later));
    EXPECT_EQ(workspace->runningApplication(tray), nullptr);
    for (const Application& application : launched) {
        EXPECT_NE(application->processIdentifier(), tray);
    }
}

TEST_F(RealProgramsTest, LibreOfficeIsNamedByItsEntryAndItsLauncherIsNoApplicationInEitherOrder) {
    // Debian's LibreOffice: its launcher (oosplash, which the libreoffice script runs) shows a
    // splash and starts the suite (soffice.bin) as its child, then waits for it; the suite's
    // Writer window maps with the suite's class and takes Writer's own once its document is
    // loaded.
    constexpr auto officePatience = 60s;
    ASSERT_TRUE(std::filesystem::exists("/usr/share/applications/libreoffice-writer.desktop"));
    seedOfficeProfile(display_->directory() / "config");
    const quillary::e2e::DisplayProcessSweep sweep{*display_,
                                                   {"/usr/lib/libreoffice/program/soffice.bin"}};
    makeWorkspace();
    recordAnnouncements();
    const pid_t launcher = start({"/usr/bin/libreoffice", "--writer"}).pid();

    const auto writerOf = [](platform::Workspace& seen) -> Application {
        for (const Application& application : seen.runningApplications()) {
            if (application->bundleIdentifier() == "libreoffice-writer.desktop") return application;
        }
        return nullptr;
    };
    const auto launcherShows = [&] {
        for (xcb_window_t window : windows->clientList()) {
            try {
                if (windows->pid(window) == launcher) return true;
            } catch (const platform::X11Error&) {
                // gone meanwhile
            }
        }
        return false;
    };
    // Seen from the start: once Writer shows and the splash has gone, Writer is its entry's
    // application, and the launcher none.
    Application writer;
    EXPECT_TRUE(pumpUntil(
        [&] {
            writer = writerOf(*workspace);
            return writer && !launcherShows() && workspace->runningApplication(launcher) == nullptr;
        },
        officePatience))
        << "listed: " << listing(*workspace) << "; the launcher's splash "
        << (launcherShows() ? "shows" : "does not show") << "; managed: "
        << ::testing::PrintToString(managedTitles());
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->localizedName(), "LibreOffice Writer");
    EXPECT_EQ(workspace->runningApplications(),
              (std::vector<Application>{workspace->currentApplication(), writer}));
    // The launcher was an application while its splash showed, and no more.
    const auto isLauncher = [&](const Application& a) {
        return a->processIdentifier() == launcher;
    };
    EXPECT_EQ(std::count_if(launched.begin(), launched.end(), isLauncher), 1);
    EXPECT_EQ(std::count_if(terminated.begin(), terminated.end(), isLauncher), 1);

    // Seen afterwards, by a workspace of its own: the same.
    auto laterConnection = X11Connection::open(display_->name());
    auto later = platform::makeX11Workspace(
        laterConnection, catalog,
        {.mainBundle = {.url = "/opt/Own.app", .bundleIdentifier = "com.example.Own"},
         .locale = "C",
         .iconTheme = nullptr});
    Application writerLater = writerOf(*later);
    ASSERT_TRUE(writerLater);
    EXPECT_EQ(writerLater->processIdentifier(), writer->processIdentifier());
    EXPECT_EQ(writerLater->localizedName(), "LibreOffice Writer");
    EXPECT_EQ(later->runningApplication(launcher), nullptr);
    EXPECT_EQ(later->runningApplications(),
              (std::vector<Application>{later->currentApplication(), writerLater}));
}

// Debian's Caja: every entry of it hidden from menus (NoDisplay) but its browser's, among them
// caja.desktop, which its windows' class names, and caja-folder-handler.desktop, its handler of
// folders. Its browser window makes it an application like any other, named and drawn as its
// entry says, whether it draws the desktop too or not; as the desktop's file manager it goes by
// its handler of folders.
struct CajaCase {
    const char* name;
    bool drawsDesktop;
    const char* fileManager;
    const char* entry;
    const char* icon;
};

void PrintTo(const CajaCase& c, std::ostream* out) { *out << c.name; }

class CajaTest : public RealProgramsTest, public ::testing::WithParamInterface<CajaCase> {};

TEST_P(CajaTest, ItsBrowserWindowIsAnApplicationNamedAndDrawnAsItsEntrySays) {
    const CajaCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists("/usr/share/applications/caja.desktop"));
    makeWorkspace(std::make_shared<const platform::XdgIconTheme>(
                      std::vector<std::filesystem::path>{"/usr/share/icons"}, "Adwaita"),
                  c.fileManager);
    quillary::e2e::Caja caja{*display_, {.drawsDesktop = c.drawsDesktop, .folder = "Documents"}};
    // With its desktop it starts as the session starts it, and a folder is opened later.
    if (c.drawsDesktop) caja.openFolder("Documents");

    Application application = listed(caja.pid());
    ASSERT_TRUE(application) << listing(*workspace);
    EXPECT_TRUE(managesAll({"Documents"}));
    EXPECT_EQ(application->localizedName(), "Caja");
    EXPECT_EQ(application->bundleIdentifier(), std::string(c.entry));
    EXPECT_EQ(application->bundleURL(),
              std::filesystem::path("/usr/share/applications") / c.entry);
    EXPECT_EQ(application->activationPolicy(), platform::ActivationPolicy::regular);
    EXPECT_TRUE(isOffered(application));
    const std::optional<platform::Image> icon = application->icon();
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->source, platform::Image::Source::file);
    EXPECT_EQ(std::filesystem::path(icon->name).stem().string(), c.icon) << icon->name;
}

INSTANTIATE_TEST_SUITE_P(
    WithAndWithoutItsDesktop, CajaTest,
    ::testing::Values(
        CajaCase{"Browser", false, "", "caja.desktop", "system-file-manager"},
        CajaCase{"BrowserAndDesktop", true, "", "caja.desktop", "system-file-manager"},
        CajaCase{"BrowserAsFileManager", false, "caja-folder-handler.desktop",
                 "caja-folder-handler.desktop", "folder-open"},
        CajaCase{"BrowserAndDesktopAsFileManager", true, "caja-folder-handler.desktop",
                 "caja-folder-handler.desktop", "folder-open"}),
    [](const ::testing::TestParamInfo<CajaCase>& info) { return std::string(info.param.name); });

}  // namespace
