// The X11 workspace against a real X server: a private Xvfb display with openbox, test
// clients of our own in their own processes, and a test desktop entry in a temporary XDG
// data directory.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/accessibility/x11/X11Accessibility.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/XdgBundles.h"
#include "platform/testing/TestSupport.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::Image;
using platform::RunningApplication;
using platform::X11Connection;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;
using namespace std::chrono_literals;
using Application = std::shared_ptr<RunningApplication>;

// How long the window manager may take for anything; the tests poll, so this only bounds
// a failing test.
constexpr auto patience = quillary::e2e::patience;

class X11WorkspaceTest : public ::testing::Test {
protected:
    // One display per test process: ctest runs each test in a process of its own.
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        std::filesystem::create_directories(applications);
        entryFile = applications / "test-viewer.desktop";
        platform::testing::writeFile(entryFile,
                                     "[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Test Viewer\n"
                                     "Name[de]=Testbetrachter\n"
                                     "Icon=test-viewer\n"
                                     "StartupWMClass=QuillaryTest\n"
                                     "Exec=test-viewer %U\n");
        connection = X11Connection::open(display_->name());
        windows = std::make_unique<platform::X11Windows>(*connection);
        platform::X11WorkspaceOptions options{
            .mainBundle = {.url = "/opt/Own.app",
                           .bundleIdentifier = "com.example.Own",
                           .infoDictionary =
                               platform::PropertyListDictionary{{"CFBundleName", "Own"}},
                           .localizedInfoDictionary = std::nullopt},
            .locale = "de_DE.UTF-8",
            .iconTheme = nullptr};
        workspace =
            platform::makeX11Workspace(connection,
                                       std::make_shared<platform::DesktopEntryCatalog>(
                                           std::vector<std::filesystem::path>{applications}),
                                       options);
    }

    // Delivers X events until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition) {
        return quillary::e2e::dispatchUntil(*connection, condition, patience);
    }
    Application listed(pid_t pid) {
        Application found;
        EXPECT_TRUE(pumpUntil([&] {
            return (found = workspace->runningApplication(pid)) != nullptr;
        })) << "process "
            << pid << " never listed";
        return found;
    }
    bool isManaged(xcb_window_t window) {
        auto clients = windows->clientList();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }
    // Asks the window manager to activate the window, as a pager does.
    void activate(xcb_window_t window) {
        xcb_ewmh_request_change_active_window(connection->ewmh(), connection->screenNumber(),
                                              window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              connection->serverTime(), windows->activeWindow());
        connection->flush();
    }

    static std::unique_ptr<PrivateDisplay> display_;
    platform::testing::TemporaryDirectory root;
    std::filesystem::path applications = root.path() / "data" / "applications";
    std::filesystem::path entryFile;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::shared_ptr<platform::Workspace> workspace;
};

std::unique_ptr<PrivateDisplay> X11WorkspaceTest::display_;

TEST_F(X11WorkspaceTest, ListsApplicationsNamedFromTheirEntriesAndAnnouncesEachChangeOnce) {
    std::map<pid_t, int> launches, terminations;
    auto launched = workspace->observeLaunches(
        [&](const Application& application) { ++launches[application->processIdentifier()]; });
    auto terminated = workspace->observeTerminations([&](const Application& application) {
        EXPECT_TRUE(application->isTerminated());
        ++terminations[application->processIdentifier()];
    });

    // This process is the current application, named after its bundle, and always listed.
    Application own = workspace->currentApplication();
    EXPECT_EQ(own->processIdentifier(), ::getpid());
    EXPECT_EQ(own->localizedName(), "Own");
    EXPECT_EQ(own->bundleIdentifier(), "com.example.Own");
    EXPECT_EQ(workspace->runningApplications(), std::vector<Application>{own});

    // Two windows of a process whose WM_CLASS its entry claims; a process no entry knows,
    // with an icon of its own.
    X11TestClient viewer{*display_};
    xcb_window_t first = viewer.openWindow("First");
    xcb_window_t second = viewer.openWindow("Second");
    auto otherClient = std::make_unique<X11TestClient>(*display_);
    pid_t otherPid = otherClient->pid();
    otherClient->openWindow("Other",
                            {.instanceName = "other", .className = "Unmatched", .withIcon = true});

    Application viewerApp = listed(viewer.pid());
    Application otherApp = listed(otherPid);
    ASSERT_TRUE(viewerApp && otherApp);
    EXPECT_EQ(viewerApp->bundleIdentifier(), "test-viewer.desktop");
    EXPECT_EQ(viewerApp->bundleURL(), entryFile);
    EXPECT_EQ(viewerApp->localizedName(), "Testbetrachter");
    // No theme finds its entry's icon (this workspace has none): its window's own stands in,
    // here the one the window manager gives a window that has none.
    ASSERT_TRUE(viewerApp->icon());
    EXPECT_EQ(viewerApp->icon()->source, Image::Source::pixels);
    EXPECT_EQ(viewerApp->activationPolicy(), platform::ActivationPolicy::regular);
    EXPECT_FALSE(viewerApp->isTerminated());

    // Its bundle is that of a program of its name.
    EXPECT_EQ(otherApp->bundleIdentifier(), "program:Unmatched");
    EXPECT_EQ(otherApp->bundleURL(), platform::programBundle("Unmatched").url);
    EXPECT_EQ(otherApp->localizedName(), "Unmatched");
    // The largest icon the window offers, as its pixels in memory with their straight alpha.
    auto icon = otherApp->icon();
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->source, Image::Source::pixels);
    ASSERT_TRUE(icon->pixels);
    EXPECT_EQ(*icon->pixels,
              (platform::ArgbImage{.width = 3,
                                   .height = 2,
                                   .alpha = platform::ArgbImage::Alpha::straight,
                                   .pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF,
                                              0x00000000, 0xFF123456}}));

    // In the order they were first seen, the same objects at every call.
    auto listing = std::vector<Application>{own, viewerApp, otherApp};
    EXPECT_EQ(workspace->runningApplications(), listing);
    EXPECT_EQ(workspace->runningApplication(viewer.pid()), viewerApp);

    // Closing one of two windows ends nothing.
    viewer.destroy(second);
    ASSERT_TRUE(pumpUntil([&] { return !isManaged(second); }));
    connection->roundTrip();
    connection->dispatchPending();
    EXPECT_EQ(workspace->runningApplications(), listing);

    // The process that ends leaves the list, marked terminated, and its icon goes.
    otherClient.reset();
    ASSERT_TRUE(pumpUntil([&] { return workspace->runningApplication(otherPid) == nullptr; }));
    EXPECT_TRUE(otherApp->isTerminated());
    EXPECT_EQ(otherApp->icon(), Image::themeIcon("application-x-executable"));
    EXPECT_EQ(workspace->runningApplications(), (std::vector<Application>{own, viewerApp}));

    // One more change, so that any repeated announcement would have arrived.
    xcb_window_t third = viewer.openWindow("Third");
    ASSERT_TRUE(pumpUntil([&] { return isManaged(third); }));
    connection->roundTrip();
    connection->dispatchPending();
    EXPECT_EQ(launches, (std::map<pid_t, int>{{viewer.pid(), 1}, {otherPid, 1}}));
    EXPECT_EQ(terminations, (std::map<pid_t, int>{{otherPid, 1}}));
    EXPECT_EQ(workspace->runningApplication(viewer.pid()), viewerApp);
    (void)first;
}

TEST_F(X11WorkspaceTest, AnApplicationLivesAsLongAsItsProcessesWithOrWithoutWindows) {
    std::map<pid_t, int> terminations;
    auto terminated = workspace->observeTerminations(
        [&](const Application& application) { ++terminations[application->processIdentifier()]; });
    auto ax = platform::makeX11Accessibility(connection);
    auto titles = [&](pid_t pid) {
        std::vector<std::string> result;
        auto answer = ax->copyAttributeValue(ax->applicationElement(pid), "AXWindows");
        if (!answer.value) return result;
        for (const auto& item : *answer.value->getIf<platform::AXObject::Array>()) {
            auto title = ax->copyAttributeValue(*item.getIf<platform::AXElementRef>(), "AXTitle");
            result.push_back(*title.value->getIf<std::string>());
        }
        std::sort(result.begin(), result.end());
        return result;
    };

    // Two processes started from one desktop entry (a terminal runs one per window) are one
    // application, with the windows of both; a process of no entry stays one of its own.
    auto first = std::make_unique<X11TestClient>(*display_);
    auto second = std::make_unique<X11TestClient>(*display_);
    X11TestClient unmatched{*display_};
    const pid_t firstPid = first->pid();
    first->openWindow("One");
    Application viewerApp = listed(firstPid);
    xcb_window_t two = second->openWindow("Two");
    unmatched.openWindow("Alone", {.instanceName = "alone", .className = "Unmatched"});
    Application alone = listed(unmatched.pid());
    ASSERT_TRUE(pumpUntil([&] { return isManaged(two); }));
    connection->roundTrip();
    connection->dispatchPending();
    EXPECT_EQ(workspace->runningApplication(second->pid()), viewerApp);
    EXPECT_EQ(workspace->runningApplications(),
              (std::vector<Application>{workspace->currentApplication(), viewerApp, alone}));
    ASSERT_TRUE(pumpUntil([&] {
        return titles(firstPid) == std::vector<std::string>{"One", "Two"};
    }));

    // The application outlives the process it is named after while another one runs ...
    first.reset();
    second->destroy(two);
    ASSERT_TRUE(pumpUntil([&] { return !isManaged(two); }));
    connection->roundTrip();
    connection->dispatchPending();
    EXPECT_FALSE(viewerApp->isTerminated());
    EXPECT_EQ(workspace->runningApplication(firstPid), viewerApp);
    EXPECT_EQ(titles(firstPid), std::vector<std::string>{});

    // ... and lives without windows until its last process ends, announced once.
    second.reset();
    ASSERT_TRUE(pumpUntil([&] { return viewerApp->isTerminated(); }));
    EXPECT_EQ(workspace->runningApplication(firstPid), nullptr);
    EXPECT_EQ(ax->copyAttributeValue(ax->applicationElement(firstPid), "AXWindows").error,
              platform::AXError::invalidUIElement);
    EXPECT_EQ(terminations, (std::map<pid_t, int>{{firstPid, 1}}));
    EXPECT_FALSE(alone->isTerminated());
}

TEST_F(X11WorkspaceTest, TheFrontmostApplicationFollowsTheActiveWindow) {
    std::vector<Application> seen;
    auto observation = workspace->observeFrontmostApplication(
        [&](const Application& application) { seen.push_back(application); });
    // The current value comes at once.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), workspace->frontmostApplication());

    X11TestClient alpha{*display_};
    X11TestClient beta{*display_};
    xcb_window_t alphaWindow = alpha.openWindow("Alpha");
    xcb_window_t betaWindow = beta.openWindow("Beta");
    Application alphaApp = listed(alpha.pid());
    Application betaApp = listed(beta.pid());

    activate(alphaWindow);
    ASSERT_TRUE(pumpUntil([&] { return workspace->frontmostApplication() == alphaApp; }));
    activate(betaWindow);
    ASSERT_TRUE(pumpUntil([&] { return workspace->frontmostApplication() == betaApp; }));
    EXPECT_EQ(seen.back(), betaApp);
    // Each change once: never the same application twice in a row.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), alphaApp), seen.end());

    // The observation ends with its cancellable.
    observation.cancel();
    auto count = seen.size();
    activate(alphaWindow);
    ASSERT_TRUE(pumpUntil([&] { return workspace->frontmostApplication() == alphaApp; }));
    EXPECT_EQ(seen.size(), count);
}

TEST_F(X11WorkspaceTest, AnEntryIsChosenByAnArgumentFarIntoALongCommandLine) {
    // Two entries of one program told apart by an option, which the process has after 10 KB of
    // other arguments (file names, say).
    const std::string program = X11TestClient::executable();
    platform::testing::writeFile(applications / "org.example.tool-preferences.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Tool Preferences\n"
                                 "Exec=" +
                                     program + " --preferences\n");
    platform::testing::writeFile(
        applications / "org.example.tool.desktop",
        "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + program + "\n");
    std::vector<std::string> arguments(1024, "document.odt");
    arguments.push_back("--preferences");
    X11TestClient tool{*display_, arguments};
    tool.openWindow("Preferences", {.instanceName = "window", .className = "Window"});
    Application application = listed(tool.pid());
    ASSERT_TRUE(application);
    EXPECT_EQ(application->bundleIdentifier(), "org.example.tool-preferences.desktop");
    EXPECT_EQ(application->localizedName(), "Tool Preferences");
}

TEST_F(X11WorkspaceTest, TheProcessesOfAnApplicationNamedAgainArePlacedAtOnceAndWatched) {
    // Two processes showing only windows of the class toolkits give further windows: named
    // by their executable's entry, they are one application. Then the first shows its main
    // window, whose class another entry claims.
    const std::string program = X11TestClient::executable();
    platform::testing::writeFile(
        applications / "helper.desktop",
        "[Desktop Entry]\nType=Application\nName=Helper\nExec=" + program + "\n");
    platform::testing::writeFile(applications / "main.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Main\n"
                                 "StartupWMClass=MainClass\nExec=main-program\n");
    const X11TestClient::WindowOptions further{.instanceName = "toplevel", .className = "Toplevel"};
    X11TestClient first{*display_};
    auto second = std::make_unique<X11TestClient>(*display_);
    const pid_t secondPid = second->pid();
    first.openWindow("First helper", further);
    Application helper = listed(first.pid());
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->bundleIdentifier(), "helper.desktop");
    const xcb_window_t secondWindow = second->openWindow("Second helper", further);
    ASSERT_TRUE(pumpUntil([&] { return workspace->runningApplication(secondPid) == helper; }));

    // As the application named by the first process's helper goes, the second process, which
    // that entry still names, is an application again already.
    Application whenGone;
    bool gone = false;
    auto terminations = workspace->observeTerminations([&](const Application& application) {
        if (application != helper) return;
        gone = true;
        whenGone = workspace->runningApplication(secondPid);
    });
    first.openWindow("Main", {.instanceName = "main", .className = "MainClass"});
    ASSERT_TRUE(pumpUntil([&] { return gone; }));
    Application main = workspace->runningApplication(first.pid());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->bundleIdentifier(), "main.desktop");
    ASSERT_TRUE(whenGone) << "the second process belonged to no application";
    EXPECT_EQ(whenGone->processIdentifier(), secondPid);
    EXPECT_EQ(whenGone->bundleIdentifier(), "helper.desktop");

    // Without windows it lives while its process runs, and ends with it.
    second->destroy(secondWindow);
    ASSERT_TRUE(pumpUntil([&] { return !isManaged(secondWindow); }));
    connection->roundTrip();
    connection->dispatchPending();
    EXPECT_FALSE(whenGone->isTerminated());
    second.reset();
    EXPECT_TRUE(pumpUntil([&] { return whenGone->isTerminated(); }))
        << "the end of the process was not heard of";
    EXPECT_FALSE(main->isTerminated());
}

TEST_F(X11WorkspaceTest, AJoinedProcessWhoseWindowTakesTheClassOfAnotherEntryLeavesForIt) {
    platform::testing::writeFile(applications / "editor.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Editor\n"
                                 "StartupWMClass=Editor\nExec=editor\n");
    platform::testing::writeFile(applications / "reader.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Reader\n"
                                 "StartupWMClass=Reader\nExec=reader\n");
    const X11TestClient::WindowOptions editing{.instanceName = "editor", .className = "Editor"};
    X11TestClient first{*display_};
    X11TestClient second{*display_};
    first.openWindow("One", editing);
    Application editor = listed(first.pid());
    ASSERT_TRUE(editor);
    const xcb_window_t window = second.openWindow("Two", editing);
    ASSERT_TRUE(pumpUntil([&] { return workspace->runningApplication(second.pid()) == editor; }));

    // The second process's window takes the class that the other entry claims, as a program
    // does once it knows what its window shows: it is that entry's application now, as it is
    // to a workspace that sees it only afterwards.
    second.setText(window, "WM_CLASS", "STRING", std::string("reader\0Reader\0", 14));
    Application reader;
    ASSERT_TRUE(pumpUntil([&] {
        reader = workspace->runningApplication(second.pid());
        return reader && reader != editor;
    }));
    EXPECT_EQ(reader->bundleIdentifier(), "reader.desktop");
    EXPECT_EQ(reader->processIdentifier(), second.pid());
    EXPECT_EQ(workspace->runningApplication(first.pid()), editor);
    EXPECT_FALSE(editor->isTerminated());

    auto laterConnection = X11Connection::open(display_->name());
    auto later = platform::makeX11Workspace(
        laterConnection,
        std::make_shared<platform::DesktopEntryCatalog>(
            std::vector<std::filesystem::path>{applications}),
        {.mainBundle = {.url = "/opt/Own.app"}, .locale = "C", .iconTheme = nullptr});
    ASSERT_TRUE(later->runningApplication(second.pid()));
    EXPECT_EQ(later->runningApplication(second.pid())->bundleIdentifier(), "reader.desktop");
    EXPECT_EQ(later->runningApplication(first.pid())->bundleIdentifier(), "editor.desktop");
}

// The session's own surfaces (the desktop, a panel, a tooltip ...) alone make no application,
// whatever the first type the window lists that EWMH names.
TEST_F(X11WorkspaceTest, AProcessShowingOnlyTheSessionsSurfacesIsNoApplication) {
    const std::vector<std::vector<std::string>> surfaces{
        {"_NET_WM_WINDOW_TYPE_DESKTOP"},
        {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP"},
        {"_EXAMPLE_WINDOW_TYPE_PANEL", "_NET_WM_WINDOW_TYPE_POPUP_MENU"}};
    std::vector<std::unique_ptr<X11TestClient>> clients;
    for (const std::vector<std::string>& types : surfaces) {
        auto& shows = *clients.emplace_back(std::make_unique<X11TestClient>(*display_));
        const xcb_window_t window = shows.openWindow("Surface", {.mapped = false});
        shows.setWords(window, "_NET_WM_WINDOW_TYPE", "ATOM", types);
        shows.map(window);
        ASSERT_TRUE(pumpUntil([&] { return isManaged(window); })) << types.front();
    }
    // Once a later application is listed, the windows before it have been looked at.
    X11TestClient later{*display_};
    later.openWindow("Later", {.instanceName = "later", .className = "Later"});
    listed(later.pid());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(workspace->runningApplication(clients[i]->pid()), nullptr) << surfaces[i].front();
    }
}

// A program of another machine shown here (through ssh's forwarding, say) names in _NET_WM_PID
// its process there, which here may be any process's: its window is the client's that shows it,
// as the X server knows it. The number counts where WM_CLIENT_MACHINE names this machine.
TEST_F(X11WorkspaceTest, AWindowOfAnotherMachineIsNotTheWindowOfTheProcessItNames) {
    X11TestClient local{*display_};
    X11TestClient relay{*display_};
    const xcb_window_t window = relay.openWindow(
        "Remote",
        {.instanceName = "remote", .className = "Remote", .withPid = false, .mapped = false});
    relay.setText(window, "WM_CLIENT_MACHINE", "STRING", "elsewhere.invalid");
    relay.setWords(window, "_NET_WM_PID", "CARDINAL", {std::to_string(local.pid())});
    relay.map(window);
    listed(relay.pid());
    EXPECT_EQ(workspace->runningApplication(local.pid()), nullptr);

    // Named here, the number is a process of this machine, which takes the window over.
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    relay.setText(window, "WM_CLIENT_MACHINE", "STRING", names.nodename);
    listed(local.pid());
}

}  // namespace
