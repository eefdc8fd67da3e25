// The whole program under real screen lockers from Debian: i3lock (without and with a compositing
// manager), xsecurelock and xscreensaver, each locking the private display while windows with
// telling titles are open. Nothing of the program may show over a locked screen: a panel that
// shows as the screen locks goes, the chord and a second start show nothing while it is locked,
// and after the unlock nothing shows until the chord is typed again. A panel shown already is
// not raised again over another program's window that came over it since. Asking who holds the
// keyboard tells the program that has the focus nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "ProgramTest.h"
#include "e2e/ChildProcess.h"
#include "e2e/DisplayProcesses.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Error.h"
#include "platform/x11/XcbReply.h"

namespace {

using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::X11TestClient;
using Clock = std::chrono::steady_clock;

// The user a locker that refuses to run as root (xscreensaver) runs as where the tests do.
constexpr uid_t unprivileged = 65534;

enum class Kind { i3lock, xsecurelock, xscreensaver };

struct Locker {
    const char* name;
    Kind kind;
    // Whether a compositing manager (xcompmgr) runs on the display.
    bool composited;
};

std::string nameOf(const ::testing::TestParamInfo<Locker>& info) { return info.param.name; }

const char* programOf(Kind kind) {
    switch (kind) {
        case Kind::i3lock:
            return "/usr/bin/i3lock";
        case Kind::xsecurelock:
            return "/usr/bin/xsecurelock";
        case Kind::xscreensaver:
            return "/usr/bin/xscreensaver";
    }
    return "";
}

bool exitedWell(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

class ScreenLockTest : public quillary::e2e::ProgramTest,
                       public ::testing::WithParamInterface<Locker> {
protected:
    void SetUp() override {
        if (::access(programOf(GetParam().kind), X_OK) != 0) {
            GTEST_SKIP() << programOf(GetParam().kind) << " is not installed (scripts/bootstrap "
                         << "installs it)";
        }
        auto privateDisplay = std::make_unique<PrivateDisplay>();
        QuillaryProgram::makeTestClientTheFileViewer(*privateDisplay);
        attach(std::move(privateDisplay));
        sweep = std::make_unique<quillary::e2e::DisplayProcessSweep>(
            *display,
            std::vector<std::filesystem::path>{
                QuillaryProgram::executable(), "/usr/libexec/xscreensaver/xscreensaver-gfx",
                "/usr/libexec/xscreensaver/xscreensaver-auth", "/usr/libexec/xsecurelock/auth_x11",
                "/usr/libexec/xsecurelock/saver_blank"});
        watchRoot();
    }

    void TearDown() override {
        events.cancel();
        locker.reset();
        lockCommand.reset();
        quillary.reset();
        compositor.reset();
        ProgramTest::TearDown();
        if (!userDirectory.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(userDirectory, ignored);
        }
    }

    // Hears the windows mapped and unmapped at the top of the tree, and the focus events of
    // the root window by which a grab of the keyboard there (every locker's here) shows.
    void watchRoot() {
        xcb_connection_t* xcb = connection->xcb();
        platform::XcbPtr<xcb_input_xi_query_version_reply_t> version{
            xcb_input_xi_query_version_reply(xcb, xcb_input_xi_query_version(xcb, 2, 2), nullptr)};
        ASSERT_TRUE(version) << "the server has no XInput 2";
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(xcb, &xcb_input_id);
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_FOCUS_IN | XCB_INPUT_XI_EVENT_MASK_FOCUS_OUT};
        xcb_input_xi_select_events(xcb, connection->root(), 1, &mask.head);
        connection->selectEvents(connection->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        const std::uint8_t opcode = input->major_opcode;
        events = connection->subscribe([this, opcode](const xcb_generic_event_t& event) {
            const std::uint8_t type = event.response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                mapped.push_back(reinterpret_cast<const xcb_map_notify_event_t&>(event).window);
            } else if (type == XCB_UNMAP_NOTIFY &&
                       reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window == panel) {
                panelUnmappedAt = Clock::now();
            } else if (type == XCB_GE_GENERIC) {
                const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
                if (generic.extension != opcode || (generic.event_type != XCB_INPUT_FOCUS_IN &&
                                                    generic.event_type != XCB_INPUT_FOCUS_OUT)) {
                    return;
                }
                const auto& focus = reinterpret_cast<const xcb_input_focus_in_event_t&>(event);
                if (focus.mode == XCB_INPUT_NOTIFY_MODE_GRAB) {
                    keyboardGrabbed = true;
                    grabbedAt = Clock::now();
                } else if (focus.mode == XCB_INPUT_NOTIFY_MODE_UNGRAB) {
                    keyboardGrabbed = false;
                }
            }
        });
    }

    // The program's windows mapped at the top of the tree since the record's first `from`.
    std::vector<xcb_window_t> programWindowsMappedSince(std::size_t from) {
        std::vector<xcb_window_t> found;
        for (std::size_t i = from; i < mapped.size(); ++i) {
            try {
                const auto pid = windows->property(mapped[i], connection->ewmh()->_NET_WM_PID,
                                                   XCB_ATOM_CARDINAL);
                if (pid && !pid->values32().empty() &&
                    static_cast<pid_t>(pid->values32().front()) == quillary->pid()) {
                    found.push_back(mapped[i]);
                }
            } catch (const platform::X11Error&) {
                // gone since: a locker's window; the program keeps its own
            }
        }
        return found;
    }
    bool programShowsNothing() {
        return QuillaryProgram::findPopups(*connection, quillary->pid()).empty();
    }
    bool panelShown() { return input->isViewable(panel); }
    void pressChord() { input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L}); }

    // The display's environment, as the user a locker runs as: a home of its own for one that
    // is not to run as root.
    ChildProcess::Options lockerOptions(bool unprivilegedIfRoot) {
        ChildProcess::Options options;
        options.environment = display->environment();
        if (unprivilegedIfRoot && ::geteuid() == 0) {
            if (userDirectory.empty()) {
                std::string pattern =
                    (std::filesystem::temp_directory_path() / "quillary-locker-XXXXXX").string();
                if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no directory");
                userDirectory = pattern;
                ::chmod(userDirectory.c_str(), 0755);
                std::filesystem::create_directory(userDirectory / "home");
                if (::chown((userDirectory / "home").c_str(), unprivileged, unprivileged) != 0) {
                    throw std::runtime_error("cannot give the locker's user a home");
                }
            }
            options.environment.push_back("HOME=" + (userDirectory / "home").string());
            options.environment.push_back("XDG_CONFIG_HOME=" +
                                          (userDirectory / "home" / ".config").string());
            options.environment.push_back("XDG_RUNTIME_DIR=" + (userDirectory / "home").string());
        }
        return options;
    }
    std::vector<std::string> asLockerUser(std::vector<std::string> command) {
        if (::geteuid() != 0) return command;
        std::vector<std::string> wrapped{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups"};
        wrapped.insert(wrapped.end(), command.begin(), command.end());
        return wrapped;
    }

    // Starts the locker and waits until it holds the keyboard.
    void lock() {
        switch (GetParam().kind) {
            case Kind::i3lock:
                locker = std::make_unique<ChildProcess>(
                    std::vector<std::string>{"/usr/bin/i3lock", "--nofork"}, lockerOptions(false));
                break;
            case Kind::xsecurelock:
                locker = std::make_unique<ChildProcess>(
                    std::vector<std::string>{"/usr/bin/xsecurelock"}, lockerOptions(false));
                break;
            case Kind::xscreensaver: {
                // It refuses to run as root; the daemon first, then the command that locks,
                // which finds no daemon until it has come up.
                if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
                    GTEST_SKIP() << "running as root without setpriv: xscreensaver would not run";
                }
                locker = std::make_unique<ChildProcess>(
                    asLockerUser({"/usr/bin/xscreensaver", "-no-splash"}), lockerOptions(true));
                ASSERT_TRUE(eventually([&] {
                    ChildProcess command(asLockerUser({"/usr/bin/xscreensaver-command", "-lock"}),
                                         lockerOptions(true));
                    return exitedWell(command.wait(quillary::e2e::patience));
                })) << "xscreensaver never took the command to lock";
                break;
            }
        }
        ASSERT_TRUE(eventually([&] { return keyboardGrabbed; }))
            << GetParam().name << " never took the keyboard";
    }

    // Ends the locker, as unlocking would, and waits until it has let go of the keyboard.
    void unlock() {
        locker->terminate();
        locker.reset();
        ASSERT_TRUE(eventually([&] { return !keyboardGrabbed; })) << "the keyboard stayed held";
    }

    platform::X11Subscription events;
    std::unique_ptr<ChildProcess> compositor;
    std::unique_ptr<ChildProcess> locker;
    std::unique_ptr<ChildProcess> lockCommand;
    std::filesystem::path userDirectory;
    xcb_window_t panel = XCB_NONE;
    std::vector<xcb_window_t> mapped;
    bool keyboardGrabbed = false;
    Clock::time_point grabbedAt;
    std::optional<Clock::time_point> panelUnmappedAt;
};

TEST_P(ScreenLockTest, NothingOfTheProgramShowsOverTheLockedScreen) {
    X11TestClient client{*display};
    const xcb_window_t bank = client.openWindow("SECRET-bank-statement-2026.pdf");
    const xcb_window_t medical = client.openWindow("PRIVATE-medical-results.txt");
    ASSERT_TRUE(eventually([&] { return input->isViewable(bank) && input->isViewable(medical); }));
    if (GetParam().composited) {
        ChildProcess::Options options;
        options.environment = display->environment();
        compositor =
            std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/xcompmgr"}, options);
    }

    // With the instructions seen, the program shows its panel as it starts.
    input->movePointer(640, 400);
    settleFrontWindow();
    quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
    ASSERT_TRUE(eventually([&] {
        panel = quillary->findPanel(*connection);
        return panel != XCB_NONE && panelShown();
    })) << "the panel never showed";
    ASSERT_TRUE(programHasHandledInput(panel));

    // The screen locks while it shows: it goes at once.
    ASSERT_NO_FATAL_FAILURE(lock());
    if (IsSkipped()) return;
    EXPECT_TRUE(eventually([&] { return !panelShown(); })) << "the panel stayed over the lock";
    if (panelUnmappedAt) {
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(*panelUnmappedAt, grabbedAt) - grabbedAt);
        RecordProperty("panel_gone_after_lock_ms", static_cast<int>(after.count()));
    }
    const std::size_t lockedFrom = mapped.size();

    // Locked, the chord and a second start show nothing. The second start's answer comes once
    // the program has handled what came before it, the chord's keys among them.
    pressChord();
    QuillaryProgram again(*display, QuillaryProgram::Options{});
    EXPECT_TRUE(exitedWell(again.wait(quillary::e2e::patience)));
    EXPECT_TRUE(programHasHandledInput(panel));
    EXPECT_TRUE(programWindowsMappedSince(lockedFrom).empty()) << "a window mapped over the lock";
    EXPECT_TRUE(programShowsNothing());

    // Unlocked, nothing shows until the chord is typed, which shows the panel again.
    ASSERT_NO_FATAL_FAILURE(unlock());
    EXPECT_TRUE(programHasHandledInput(panel));
    EXPECT_TRUE(programWindowsMappedSince(lockedFrom).empty()) << "a window mapped at the unlock";
    EXPECT_TRUE(programShowsNothing());
    pressChord();
    EXPECT_TRUE(eventually([&] { return panelShown(); })) << "the chord no longer works";
}

// The panel is raised as it opens, and no more: another program's window that comes over it
// since (a notification, a locker that holds no keyboard) stays above it when the chord or a
// second start shows it again where it is.
class CoveredPanelTest : public quillary::e2e::ProgramTest {
protected:
    void SetUp() override {
        auto privateDisplay = std::make_unique<PrivateDisplay>();
        QuillaryProgram::makeTestClientTheFileViewer(*privateDisplay);
        attach(std::move(privateDisplay));
    }

    // Whether `upper` is above `lower` among the root window's children.
    bool isAbove(xcb_window_t upper, xcb_window_t lower) {
        xcb_connection_t* xcb = connection->xcb();
        platform::XcbPtr<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(xcb, xcb_query_tree(xcb, connection->root()), nullptr)};
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
        const auto* upperAt = std::find(children, end, upper);
        const auto* lowerAt = std::find(children, end, lower);
        return upperAt != end && lowerAt != end && upperAt > lowerAt;
    }
};

TEST_F(CoveredPanelTest, APanelShownAgainStaysUnderAWindowThatCameOverIt) {
    X11TestClient client{*display};
    const xcb_window_t listed = client.openWindow("Listed");
    ASSERT_TRUE(eventually([&] { return input->isViewable(listed); }));
    input->movePointer(640, 400);
    settleFrontWindow();
    quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
    const xcb_window_t panel = shownPanel();
    ASSERT_NE(panel, XCB_NONE);
    ASSERT_TRUE(programHasHandledInput(panel));

    X11TestClient other{*display};
    const xcb_window_t cover =
        other.openWindow("Notification", {.overrideRedirect = true, .coversScreen = true});
    ASSERT_TRUE(eventually([&] { return input->isViewable(cover) && isAbove(cover, panel); }));

    int nudge = 0;
    for (const char* showing : {"the chord", "a second start"}) {
        SCOPED_TRACE(showing);
        // Shown again, the panel moves onto the pointer, and is raised (or not) as it does.
        nudge += 20;
        input->movePointer(640 + nudge, 400);
        if (std::string(showing) == "the chord") {
            input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
        } else {
            QuillaryProgram again(*display, QuillaryProgram::Options{});
            ASSERT_TRUE(exitedWell(again.wait(quillary::e2e::patience)));
        }
        ASSERT_TRUE(eventually([&] {
            const platform::X11Rect frame = windows->frame(panel);
            return frame.x + static_cast<int>(frame.width) / 2 - (640 + nudge) <= 1 &&
                   (640 + nudge) - frame.x - static_cast<int>(frame.width) / 2 <= 1;
        })) << "the panel did not move onto the pointer";
        // What the program asked for with the move has reached the server once it answers.
        ASSERT_TRUE(programHasHandledInput(panel));
        connection->roundTrip();
        EXPECT_TRUE(input->isViewable(panel));
        EXPECT_TRUE(isAbove(cover, panel)) << "the panel was raised over the window above it";
    }
}

// The question whether another program holds the keyboard, asked at every chord, tells the
// program that has the focus nothing: one told that it lost the focus and got it back acts on it
// (xterm sends focus reports to the program in the terminal, on which vim saves its files; Tk
// runs an entry's bindings and validation of leaving it). Each program writes what it is told, the
// keys typed and every change of focus, and names its window "ready" once it listens.
struct FocusedProgram {
    const char* name;
    // The command line, given the file to write to.
    std::vector<std::string> (*command)(const std::filesystem::path& scripts,
                                        const std::filesystem::path& told);
};

std::vector<std::string> xtermWithFocusReports(const std::filesystem::path& scripts,
                                               const std::filesystem::path& told) {
    // Focus reports asked for (as vim and tmux ask), then the title, which xterm takes in after
    // them; every byte the terminal sends goes to the file as it comes.
    const std::filesystem::path script = scripts / "focus-reports.sh";
    quillary::e2e::writeFile(script,
                             "printf '\\033[?1004h\\033]2;ready\\007'\n"
                             "stty raw -echo\n"
                             "exec cat > \"$1\"\n");
    return {"/usr/bin/xterm", "-T", "terminal", "-e", "/bin/sh", script.string(), told.string()};
}

std::vector<std::string> tkEntry(const std::filesystem::path& scripts,
                                 const std::filesystem::path& told) {
    const std::filesystem::path script = scripts / "focus-entry.tcl";
    quillary::e2e::writeFile(script,
                             "set told [open [lindex $argv 0] w]\n"
                             "fconfigure $told -buffering none\n"
                             "entry .e -validate focusout -validatecommand "
                             "{puts -nonewline $::told <validated>; return 1}\n"
                             "pack .e\n"
                             "focus .e\n"
                             "bind .e <FocusIn> {puts -nonewline $::told <in>}\n"
                             "bind .e <FocusOut> {puts -nonewline $::told <out>}\n"
                             "bind .e <KeyPress> {puts -nonewline $::told %A}\n"
                             "wm title . ready\n");
    return {"/usr/bin/wish", script.string(), told.string()};
}

void PrintTo(const FocusedProgram& program, std::ostream* out) { *out << program.name; }

class FocusedProgramTest : public quillary::e2e::ProgramTest,
                           public ::testing::WithParamInterface<FocusedProgram> {
protected:
    void SetUp() override {
        auto privateDisplay = std::make_unique<PrivateDisplay>();
        QuillaryProgram::makeTestClientTheFileViewer(*privateDisplay);
        attach(std::move(privateDisplay));
    }

    // What the program was told since the first `from` it wrote (a key's character that no
    // report of focus holds).
    std::string toldSince(char from) {
        std::ifstream in(told(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        const std::size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    std::filesystem::path told() const { return display->directory() / "told"; }
};

TEST_P(FocusedProgramTest, TheChordTellsTheFocusedProgramNothing) {
    ChildProcess::Options options;
    options.environment = display->environment();
    ChildProcess program(GetParam().command(display->directory(), told()), options);
    const xcb_window_t window = managedWindowTitled("ready");
    ASSERT_NE(window, XCB_NONE);
    ASSERT_TRUE(eventually([&] { return windows->activeWindow() == window; }));

    // The panel the program shows at start goes on Escape, which the focused program gets too.
    input->movePointer(640, 400);
    settleFrontWindow();
    quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
    const xcb_window_t panel = shownPanel();
    ASSERT_NE(panel, XCB_NONE);
    input->type(XKB_KEY_Escape);
    ASSERT_TRUE(eventually([&] { return !input->isViewable(panel); }));

    input->type(XKB_KEY_x);
    ASSERT_TRUE(eventually([&] { return !toldSince('x').empty(); })) << "the program heard no key";
    input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L});
    ASSERT_TRUE(eventually([&] { return input->isViewable(panel); })) << "the chord showed nothing";
    ASSERT_TRUE(programHasHandledInput(panel));
    input->type(XKB_KEY_z);
    ASSERT_TRUE(eventually([&] { return toldSince('x').find('z') != std::string::npos; }));
    EXPECT_EQ(toldSince('x'), "xz") << "the program was told more than the keys typed";
}

INSTANTIATE_TEST_SUITE_P(, FocusedProgramTest,
                         ::testing::Values(FocusedProgram{"XtermWithFocusReports",
                                                          xtermWithFocusReports},
                                           FocusedProgram{"TkEntry", tkEntry}),
                         [](const ::testing::TestParamInfo<FocusedProgram>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Lockers, ScreenLockTest,
                         ::testing::Values(Locker{"i3lock", Kind::i3lock, false},
                                           Locker{"i3lockComposited", Kind::i3lock, true},
                                           Locker{"xsecurelock", Kind::xsecurelock, false},
                                           Locker{"xscreensaver", Kind::xscreensaver, false}),
                         nameOf);

}  // namespace
