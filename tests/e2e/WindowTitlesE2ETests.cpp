// What other programs' windows say of themselves, however oddly, as the bundle's Quillary shows
// it: a window number a client uses again, titles with line breaks, and a title in a
// COMPOUND_TEXT that Xlib cannot convert. The tests read the panel as a user sees it: its
// frame, and its rows by the red close button each one has.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
#include "e2e/PanelProbes.h"
#include "e2e/X11TestClient.h"

namespace {

using platform::X11Rect;
using quillary::e2e::PrivateDisplay;
using quillary::e2e::QuillaryProgram;
using quillary::e2e::X11TestClient;

class WindowTitlesTest : public quillary::e2e::ProgramTest {
protected:
    void SetUp() override {
        auto privateDisplay = std::make_unique<PrivateDisplay>();
        QuillaryProgram::makeTestClientTheFileViewer(*privateDisplay);
        attach(std::move(privateDisplay));
        connection->selectEvents(connection->root(),
                                 XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }

    bool isManaged(xcb_window_t window) {
        const std::vector<xcb_window_t> clients = windows->clientList();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }

    // Starts the program, which shows its panel at the pointer at once, and waits for it.
    void startProgram() {
        input->movePointer(640, 400);
        quillary = std::make_unique<QuillaryProgram>(*display, QuillaryProgram::Options{});
        panel = shownPanel();
        ASSERT_NE(panel, XCB_NONE);
        ASSERT_TRUE(programHasHandledInput(panel));
    }

    void pressChord() { input->chord({XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Shift_L}); }

    // Hides the panel, so that the next chord reads the list afresh.
    void hidePanel() {
        input->type(XKB_KEY_Escape);
        ASSERT_TRUE(eventually([&] { return !input->isViewable(panel); }));
    }

    // Shows the panel by the chord until what it shows meets the condition: the program may
    // hear late of a change of the front window, which hides it, and is then shown it again.
    bool showsByChord(const std::function<bool()>& condition) {
        return eventually([&] {
            if (!input->isViewable(panel)) {
                pressChord();
                return false;
            }
            return condition();
        });
    }

    X11Rect panelFrame() { return windows->frame(panel); }

    // How many rows the panel shows: each has its close button's red.
    std::size_t rowCount() {
        if (!input->isViewable(panel)) return 0;
        return quillary::e2e::panelRowMarks(quillary::e2e::grabScreen(connection->xcb(), panelFrame()))
            .size();
    }

    // Gives the window a title in both its names, as the bytes say.
    static void retitle(X11TestClient& client, xcb_window_t window, const std::string& title) {
        client.setText(window, "_NET_WM_NAME", "UTF8_STRING", title);
        client.setText(window, "WM_NAME", "UTF8_STRING", title);
    }

    xcb_window_t panel = XCB_NONE;
};

// A window number the program first saw when no window had it (a list made before the window,
// as a window manager's may be) goes to a window later: that window is followed as any other,
// its change of title from none listing it. So is a window under the number of one its client
// destroyed.
TEST_F(WindowTitlesTest, AWindowNumberUsedAgainIsFollowedAsANewWindow) {
    X11TestClient client{*display};
    const xcb_window_t alpha = client.openWindow("Alpha");
    ASSERT_TRUE(eventually([&] { return isManaged(alpha); }));
    startProgram();
    ASSERT_TRUE(eventually([&] { return rowCount() == 1; })) << rowCount() << " rows";

    // The window manager's list names, besides a window that is there (unmapped, never
    // managed), a number no window has yet. The program lists the first, so it has seen both.
    const xcb_window_t early = client.reserveWindow();
    const xcb_window_t present = client.openWindow("Beta", {.mapped = false});
    std::vector<xcb_window_t> listed = windows->clientList();
    listed.push_back(present);
    listed.push_back(early);
    xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, connection->root(),
                        connection->ewmh()->_NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(listed.size()), listed.data());
    connection->flush();
    ASSERT_TRUE(eventually([&] { return rowCount() == 2; })) << rowCount() << " rows";

    // The window comes, untitled; the window manager's own list then has it and not the other.
    // (The window manager gives it the focus, which hides the panel.)
    client.openWindowAs(early, "", {});
    ASSERT_TRUE(eventually([&] {
        return isManaged(early) && !isManaged(present) && windows->activeWindow() == early;
    }));
    const auto titleListsIt = [&](const std::string& title) {
        EXPECT_TRUE(showsByChord([&] { return rowCount() == 1; })) << rowCount() << " rows";
        // While the panel shows, and at the next showing.
        retitle(client, early, title);
        EXPECT_TRUE(showsByChord([&] { return rowCount() == 2; })) << rowCount() << " rows";
        hidePanel();
        EXPECT_TRUE(showsByChord([&] { return rowCount() == 2; })) << rowCount() << " rows";
    };
    titleListsIt("Gamma");

    // Destroyed, and opened again under its number, untitled: the new window's title lists it.
    client.destroy(early);
    ASSERT_TRUE(eventually([&] { return !isManaged(early); }));
    client.openWindowAs(early, "", {});
    ASSERT_TRUE(eventually([&] { return isManaged(early) && windows->activeWindow() == early; }));
    titleListsIt("Delta");
}

// A window that opens while the panel shows its application, from another process of the
// program (a second terminal), is followed as the windows before it were: each title it takes
// shows in the open panel, which grows and shrinks with it.
TEST_F(WindowTitlesTest, TheTitlesOfAWindowOpenedWhileThePanelShowsAreFollowed) {
    X11TestClient first{*display};
    const xcb_window_t alpha = first.openWindow("Alpha");
    ASSERT_TRUE(eventually([&] { return isManaged(alpha); }));
    startProgram();
    ASSERT_TRUE(eventually([&] { return rowCount() == 1; })) << rowCount() << " rows";

    X11TestClient second{*display};
    const xcb_window_t late = second.openWindow("Late 1");
    ASSERT_TRUE(eventually([&] { return isManaged(late); }));
    // The window manager gives the new window the focus; the application in front stays the
    // same, and a panel hidden all the same is shown again.
    settleFrontWindow();
    ASSERT_TRUE(showsByChord([&] { return rowCount() == 2; })) << rowCount() << " rows";
    ASSERT_TRUE(programHasHandledInput(panel));
    const X11Rect listed = panelFrame();

    // Retitled while the panel stays open, nothing else changing: the panel follows.
    const std::string longer = "Late 2, a title long enough to widen the panel by far";
    retitle(second, late, longer);
    EXPECT_TRUE(eventually([&] { return panelFrame().width > listed.width + 100; }))
        << "the panel did not follow the new title: " << panelFrame().width << " wide, "
        << listed.width << " before";
    retitle(second, late, "Late 3");
    EXPECT_TRUE(eventually([&] { return panelFrame().width == listed.width; }))
        << "the panel did not follow the title back: " << panelFrame().width << " wide, "
        << listed.width << " before";
    EXPECT_TRUE(input->isViewable(panel)) << "the panel was hidden meanwhile";
}

// A title with line breaks shows on one line, as the same title with spaces: the panel is as
// wide and as high. A title of thousands of lines takes one line too.
TEST_F(WindowTitlesTest, ATitleWithLineBreaksShowsOnOneLine) {
    X11TestClient client{*display};
    const xcb_window_t window = client.openWindow("Report.txt edited");
    ASSERT_TRUE(eventually([&] { return isManaged(window); }));
    startProgram();
    ASSERT_TRUE(eventually([&] { return rowCount() == 1; })) << rowCount() << " rows";
    const X11Rect oneLine = panelFrame();

    // Shown as it is titled now: another width first, so that the same frame is not the old
    // title's.
    const auto showsTitle = [&](const std::string& title, auto&& expected) {
        retitle(client, window, title);
        hidePanel();
        return showsByChord([&] { return rowCount() == 1 && expected(panelFrame()); });
    };
    const auto sameSize = [](const X11Rect& a) {
        return [a](const X11Rect& b) { return a.width == b.width && a.height == b.height; };
    };
    const auto otherWidth = [&](const X11Rect& frame) { return frame.width != oneLine.width; };
    ASSERT_TRUE(showsTitle("Report.txt edited, with more said", otherWidth));
    EXPECT_TRUE(showsTitle("Report.txt\nedited", sameSize(oneLine)));
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), panelFrame()),
                                  "panel-title-with-line-break");
    EXPECT_TRUE(showsTitle("Report.txt\r\nedited", sameSize(oneLine)));
    EXPECT_TRUE(showsTitle("Report.txt\tedited", sameSize(oneLine)));

    // A thousand lines, and twenty thousand: as high as one line, and as wide as the panel
    // may grow.
    for (int lines : {1000, 20000}) {
        std::string spaced, broken;
        for (int line = 1; line <= lines; ++line) {
            const std::string text = "Line " + std::to_string(line);
            spaced += (line > 1 ? " " : "") + text;
            broken += (line > 1 ? "\n" : "") + text;
        }
        ASSERT_TRUE(showsTitle("Interim", otherWidth));
        ASSERT_TRUE(showsTitle(spaced, otherWidth)) << lines << " lines";
        const X11Rect spacedFrame = panelFrame();
        ASSERT_TRUE(showsTitle("Interim", otherWidth));
        EXPECT_TRUE(showsTitle(broken, sameSize(spacedFrame)))
            << lines << " lines: " << panelFrame().width << "x" << panelFrame().height
            << " where one line takes " << spacedFrame.width << "x" << spacedFrame.height;
        EXPECT_EQ(panelFrame().height, oneLine.height) << lines << " lines";
    }
}

// A window titled in COMPOUND_TEXT that Xlib converts to nothing (a malformed escape sequence,
// bytes outside the character set it announces) is listed with what can be read of it.
TEST_F(WindowTitlesTest, ATitleXlibCannotConvertStillListsTheWindow) {
    X11TestClient client{*display};
    const xcb_window_t alpha = client.openWindow("Alpha");
    const xcb_window_t malformed = client.openWindow("Placeholder");
    client.deleteProperty(malformed, "_NET_WM_NAME");
    client.setText(malformed, "WM_NAME", "COMPOUND_TEXT", "\x1b%G\xff\xfe Report");
    const xcb_window_t unknownSet = client.openWindow("Placeholder");
    client.deleteProperty(unknownSet, "_NET_WM_NAME");
    client.setText(unknownSet, "WM_NAME", "COMPOUND_TEXT", "\x1b$(Bxx");
    ASSERT_TRUE(eventually([&] {
        return isManaged(alpha) && isManaged(malformed) && isManaged(unknownSet);
    }));
    startProgram();
    EXPECT_TRUE(eventually([&] { return rowCount() == 3; })) << rowCount() << " rows";
    quillary::e2e::keepScreenshot(quillary::e2e::grabScreen(connection->xcb(), panelFrame()),
                                  "panel-unconvertible-titles");
}

}  // namespace
