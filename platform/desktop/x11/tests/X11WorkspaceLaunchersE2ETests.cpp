// Programs started through a launcher, and programs whose windows name a hidden leader, on a
// private Xvfb display with openbox: the launcher shows a splash while it starts the program as
// its child, and waits for it after the splash has gone; the program makes an unmapped window
// of a class of its toolkit's before its visible ones. Whether the workspace was there before
// them or came after, the program is named by its visible windows, and the launcher is no
// application once the program shows its windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/X11TestClient.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/testing/TestSupport.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace {

using platform::RunningApplication;
using platform::X11Connection;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::X11TestClient;
using namespace std::chrono_literals;
using Application = std::shared_ptr<RunningApplication>;

constexpr auto patience = quillary::e2e::patience;

// A workspace on a connection of its own.
struct Observer {
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<platform::Workspace> workspace;
};

// How the program's visible window comes by its class.
struct Pattern {
    const char* name;
    // Its WM_HINTS name an unmapped window of the toolkit's class as the group's leader.
    bool hiddenLeader;
    // It maps with the toolkit's class and takes its own a moment later.
    bool classComesLate;
};

void PrintTo(const Pattern& pattern, std::ostream* out) { *out << pattern.name; }

class LauncherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<PrivateDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        std::filesystem::create_directories(applications);
        platform::testing::writeFile(applications / "suite-writer.desktop",
                                     "[Desktop Entry]\nType=Application\nName=Suite Writer\n"
                                     "StartupWMClass=suite-writer\nExec=suite --writer %U\n");
    }

    Observer observe() {
        Observer observer;
        observer.connection = X11Connection::open(display_->name());
        observer.workspace = platform::makeX11Workspace(
            observer.connection,
            std::make_shared<platform::DesktopEntryCatalog>(
                std::vector<std::filesystem::path>{applications}),
            {.mainBundle = {.url = "/opt/Own.app", .bundleIdentifier = "com.example.Own"},
             .locale = "C",
             .iconTheme = nullptr});
        return observer;
    }
    // Delivers the events of every observer's connection until the condition holds.
    bool pumpUntil(const std::vector<Observer*>& observers,
                   const std::function<bool()>& condition) {
        return quillary::e2e::dispatchUntil(*observers.front()->connection, condition, patience,
                                            [&] {
                                                for (Observer* observer : observers)
                                                    observer->connection->dispatchPending();
                                            });
    }
    // Until the window manager has dropped the window, and the workspace has taken in what it
    // said.
    void settleGone(Observer& observer, xcb_window_t window) {
        platform::X11Windows windows{*observer.connection};
        ASSERT_TRUE(pumpUntil({&observer}, [&] { return !windows.isManaged(window); }));
        observer.connection->roundTrip();
        observer.connection->dispatchPending();
    }
    static bool named(const Observer& observer, pid_t pid, const std::string& name) {
        const Application application = observer.workspace->runningApplication(pid);
        return application && application->localizedName() == name;
    }
    static std::string nameOf(const Observer& observer, pid_t pid) {
        const Application application = observer.workspace->runningApplication(pid);
        if (!application) return "(none)";
        return application->localizedName().value_or("(no name)");
    }
    // The one application the program is, by its entry, and none of the launcher's.
    static void expectSettled(const Observer& observer, pid_t launcher, pid_t program) {
        const Application application = observer.workspace->runningApplication(program);
        ASSERT_TRUE(application);
        EXPECT_EQ(application->bundleIdentifier(), "suite-writer.desktop");
        EXPECT_EQ(application->localizedName(), "Suite Writer");
        EXPECT_EQ(observer.workspace->runningApplication(launcher), nullptr);
        EXPECT_EQ(
            observer.workspace->runningApplications(),
            (std::vector<Application>{observer.workspace->currentApplication(), application}));
    }

    static std::unique_ptr<PrivateDisplay> display_;
    platform::testing::TemporaryDirectory root;
    std::filesystem::path applications = root.path() / "data" / "applications";
};

std::unique_ptr<PrivateDisplay> LauncherTest::display_;

class LaunchedProgramTest : public LauncherTest, public ::testing::WithParamInterface<Pattern> {};

TEST_P(LaunchedProgramTest, TheProgramIsNamedByItsVisibleWindowsAndItsLauncherIsNoApplication) {
    const Pattern pattern = GetParam();
    Observer before = observe();

    // The launcher's splash: a window of no class that names no process.
    X11TestClient launcher{*display_};
    const xcb_window_t splash = launcher.openWindow("", {.withPid = false, .mapped = false});
    launcher.deleteProperty(splash, "WM_CLASS");
    launcher.setWords(splash, "_NET_WM_WINDOW_TYPE", "ATOM", {"_NET_WM_WINDOW_TYPE_SPLASH"});
    launcher.map(splash);
    // While it shows it, the launcher is an application like any other.
    ASSERT_TRUE(pumpUntil({&before}, [&] {
        return before.workspace->runningApplication(launcher.pid()) != nullptr;
    }));

    // The program: an unmapped window of its toolkit's class, then its document's window.
    X11TestClient program = launcher.startChild();
    const auto setClass = [&](xcb_window_t window, const std::string& className) {
        program.setText(window, "WM_CLASS", "STRING",
                        std::string("suite") + '\0' + className + '\0');
    };
    const std::string toolkitClass = "Suite 7";
    const xcb_window_t hidden = program.openWindow("Default Window", {.mapped = false});
    setClass(hidden, toolkitClass);
    const xcb_window_t document =
        program.openWindow("Untitled 1 - Suite Writer", {.mapped = false});
    setClass(document, pattern.classComesLate ? toolkitClass : "suite-writer");
    // WM_HINTS: input and window group given; the group's leader.
    const xcb_window_t leader = pattern.hiddenLeader ? hidden : document;
    program.setWords(document, "WM_HINTS", "WM_HINTS",
                     {"65", "1", "0", "0", "0", "0", "0", "0", std::to_string(leader)});
    program.map(document);
    ASSERT_TRUE(pumpUntil(
        {&before}, [&] { return before.workspace->runningApplication(program.pid()) != nullptr; }));
    if (pattern.classComesLate) setClass(document, "suite-writer");
    // The splash goes with the launcher's connection to the display; the launcher waits for
    // the program.
    launcher.disconnect();

    EXPECT_TRUE(pumpUntil({&before},
                          [&] {
                              return named(before, program.pid(), "Suite Writer") &&
                                     before.workspace->runningApplication(launcher.pid()) ==
                                         nullptr;
                          }))
        << "seen from the start: the program is " << nameOf(before, program.pid())
        << ", the launcher " << nameOf(before, launcher.pid());
    expectSettled(before, launcher.pid(), program.pid());

    Observer after = observe();
    EXPECT_TRUE(
        pumpUntil({&before, &after}, [&] { return named(after, program.pid(), "Suite Writer"); }))
        << "seen afterwards: the program is " << nameOf(after, program.pid());
    expectSettled(after, launcher.pid(), program.pid());
}

TEST_F(LauncherTest, ALauncherStaysAnApplicationUntilTheProgramItStartedShowsWindows) {
    Observer observer = observe();
    X11TestClient launcher{*display_};
    const xcb_window_t splash = launcher.openWindow("Starting", {.withPid = false});
    ASSERT_TRUE(pumpUntil({&observer}, [&] {
        return observer.workspace->runningApplication(launcher.pid()) != nullptr;
    }));
    // The splash goes, with the launcher's connection, before the program shows anything: the
    // launcher, running on, is all there is of the program yet.
    X11TestClient program = launcher.startChild();
    launcher.disconnect();
    settleGone(observer, splash);
    EXPECT_NE(observer.workspace->runningApplication(launcher.pid()), nullptr);

    program.openWindow("Untitled 1 - Suite Writer",
                       {.instanceName = "suite", .className = "suite-writer"});
    EXPECT_TRUE(pumpUntil({&observer},
                          [&] {
                              return named(observer, program.pid(), "Suite Writer") &&
                                     observer.workspace->runningApplication(launcher.pid()) ==
                                         nullptr;
                          }))
        << "the launcher is " << nameOf(observer, launcher.pid());
}

// How a program that started another leaves its windows while the other shows its own.
struct Leaving {
    const char* name;
    enum class How { withdraws, closes, disconnects } how;
    // Whether it is an application still, running on.
    bool staysListed;
};

void PrintTo(const Leaving& leaving, std::ostream* out) { *out << leaving.name; }

class LeavingTest : public LauncherTest, public ::testing::WithParamInterface<Leaving> {};

TEST_P(LeavingTest, AProgramThatStartedAnotherIsAnApplicationUntilItLetsGoOfTheDisplay) {
    const Leaving leaving = GetParam();
    Observer observer = observe();
    std::vector<Application> launched;
    std::vector<Application> terminated;
    auto launches = observer.workspace->observeLaunches(
        [&](const Application& application) { launched.push_back(application); });
    auto terminations = observer.workspace->observeTerminations(
        [&](const Application& application) { terminated.push_back(application); });
    // A terminal, a file manager or a program with a tray icon, and a program started from
    // it.
    X11TestClient starter{*display_};
    const xcb_window_t own =
        starter.openWindow("Shell", {.instanceName = "terminal", .className = "Terminal"});
    X11TestClient program = starter.startChild();
    program.openWindow("Untitled 1 - Suite Writer",
                       {.instanceName = "suite", .className = "suite-writer"});
    ASSERT_TRUE(pumpUntil({&observer},
                          [&] {
                              return named(observer, starter.pid(), "Terminal") &&
                                     named(observer, program.pid(), "Suite Writer");
                          }))
        << "the starter is " << nameOf(observer, starter.pid()) << ", the program "
        << nameOf(observer, program.pid());
    const Application application = observer.workspace->runningApplication(starter.pid());

    switch (leaving.how) {
        case Leaving::How::withdraws:
            starter.withdraw(own);
            break;
        case Leaving::How::closes:
            starter.destroy(own);
            break;
        case Leaving::How::disconnects:
            starter.disconnect();
            break;
    }
    settleGone(observer, own);
    if (leaving.staysListed) {
        // The workspace has taken in the list without the window: the starter runs on as it
        // was.
        EXPECT_EQ(observer.workspace->runningApplication(starter.pid()), application);
        EXPECT_TRUE(terminated.empty());
    } else {
        EXPECT_TRUE(pumpUntil(
            {&observer},
            [&] { return observer.workspace->runningApplication(starter.pid()) == nullptr; }))
            << "the launcher is " << nameOf(observer, starter.pid());
        EXPECT_EQ(terminated, std::vector<Application>{application});
    }
    EXPECT_TRUE(named(observer, program.pid(), "Suite Writer"));
    if (leaving.how != Leaving::How::withdraws) return;

    // Shown again, it is the application it was: nothing ended, nothing launched anew.
    starter.map(own);
    ASSERT_TRUE(pumpUntil(
        {&observer}, [&] { return platform::X11Windows{*observer.connection}.isManaged(own); }));
    observer.connection->roundTrip();
    observer.connection->dispatchPending();
    EXPECT_EQ(observer.workspace->runningApplication(starter.pid()), application);
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_TRUE(terminated.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeavingTest,
    ::testing::Values(Leaving{"WithdrawsItsWindowToATray", Leaving::How::withdraws, true},
                      Leaving{"ClosesItsWindowsAndRunsOn", Leaving::How::closes, true},
                      Leaving{"LetsGoOfTheDisplayAsALauncher", Leaving::How::disconnects, false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Patterns, LaunchedProgramTest,
                         ::testing::Values(Pattern{"HiddenLeaderOfTheToolkitsClass", true, false},
                                           Pattern{"ClassTakenAfterMapping", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
