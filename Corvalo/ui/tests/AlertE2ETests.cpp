// The alert dialog on a real X server: a private Xvfb display with openbox, on which Qt runs as
// on any desktop, driven by key presses that the server handles as a keyboard's. Each test
// waits for what the server shows and keeps a screenshot of the dialog with the build.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "AlertE2EFixture.h"
#include "CorvaloUI/Alert.h"
#include "e2e/QtOnPrivateDisplay.h"
#include "platform/x11/XcbReply.h"

namespace {

using corvalo::Alert;
using corvalo::CustomAlert;
using namespace alert_e2e;

// The screen size main asks the private display for; the first test checks frames against a
// rectangle built from the same two constants, so changing one changes both.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// Each case gives the dialog a text that no screen row or column can hold, and the window
// manager's frame and each button, placed in global coordinates, must still fit inside the 1280 ×
// 800 screen.
TEST_F(AlertE2ETest, LongTextsStayInsideTheScreen) {
    const X11Rect screen{0, 0, kScreenWidth, kScreenHeight};
    struct Case {
        const char* name;
        std::string message;
    };
    // Whole 40-character folder names are appended until the path reaches 300 characters: 14 + 8 ×
    // 40 = 334, then "/report.pdf" makes 345, with no space to wrap at.
    std::string path = "/home/someone/";
    while (path.size() < 300) path += "a_rather_long_folder_name_without_spaces";
    path += "/report.pdf";
    std::string manyLines;
    for (int line = 0; line < 200; ++line) manyLines += "Line " + std::to_string(line) + "\n";
    for (const Case& c : {Case{"alert-long-path", "\"" + path + "\" cannot be opened."},
                          Case{"alert-many-lines", manyLines}}) {
        auto dialog = Alert("The file cannot be opened", c.message,
                            {Alert::Action("Cancel", false, [] {}),
                             Alert::Action("Open Anyway", true, [] {})})
                          .makeNSAlert();
        dialog->show();
        // The case name doubles as the label of the failure message and as the name the screenshot
        // is kept under.
        const xcb_window_t window = waitUntilShown(dialog.get(), c.name);
        const X11Rect frame = windows->frame(window);
        EXPECT_TRUE(inside(frame, screen))
            << c.name << ": " << frame.x << "," << frame.y << " " << frame.width << "x"
            << frame.height;
        for (QPushButton* button : dialog->buttons()) {
            EXPECT_TRUE(inside(globalRect(button), screen)) << c.name;
        }
        // The screenshot covers the window manager's frame, decorations included, rather than only
        // Qt's part of the window.
        quillary::e2e::keepScreenshot(shot(frame), c.name);
    }
}

// The alert is expected to be transient for the active window, to be a dialog by type, to refuse
// resizing and maximising, and to be centred over and inside its parent.
TEST_F(AlertE2ETest, ItIsAFixedSizeDialogOfTheActiveWindow) {
    QWidget parent;
    parent.setWindowTitle("Documents");
    parent.setGeometry(700, 300, 500, 400);
    parent.show();
    const xcb_window_t parentWindow = waitUntilShown(&parent, "the parent window");
    // The alert is made only once Qt reports the parent active, since the transient-for check
    // below expects exactly the parent's window.
    ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == &parent; }));

    auto dialog = Alert("Delete \"Notes\"?", "It cannot be undone.",
                        {Alert::Action("Delete", true, [] {})})
                      .makeNSAlert();
    dialog->show();
    const xcb_window_t window = waitUntilShown(dialog.get(), "the alert");

    EXPECT_EQ(windows->title(window).value_or(""), "Delete \"Notes\"?");
    const auto transientFor = windows->property(window, XCB_ATOM_WM_TRANSIENT_FOR);
    ASSERT_TRUE(transientFor);
    // Exactly one 32-bit value, the parent's window id.
    EXPECT_EQ(transientFor->values32(), std::vector<std::uint32_t>{parentWindow});
    const auto types = windows->atoms(window, connection->ewmh()->_NET_WM_WINDOW_TYPE);
    ASSERT_TRUE(types && !types->empty());
    EXPECT_EQ(types->front(), connection->ewmh()->_NET_WM_WINDOW_TYPE_DIALOG);

    // It asks for neither minimising nor maximising (the Motif hints' functions), and its
    // size is fixed: the window manager offers neither to resize nor to maximise it.
    const auto motif = windows->property(window, connection->atom("_MOTIF_WM_HINTS"));
    // The first two 32-bit values of the Motif hints are the flags and the functions; the
    // functions only count when the flags' functions bit is set.
    ASSERT_TRUE(motif && motif->values32().size() >= 2);
    constexpr std::uint32_t functionsGiven = 1, minimise = 8, maximise = 16;
    EXPECT_TRUE(motif->values32()[0] & functionsGiven);
    EXPECT_EQ(motif->values32()[1] & (minimise | maximise), 0u);
    const auto allowed = windows->atoms(window, connection->ewmh()->_NET_WM_ALLOWED_ACTIONS);
    ASSERT_TRUE(allowed);
    const xcb_ewmh_connection_t& ewmh = *connection->ewmh();
    const std::pair<xcb_atom_t, const char*> refusals[] = {
        {ewmh._NET_WM_ACTION_RESIZE, "resize"},
        {ewmh._NET_WM_ACTION_MAXIMIZE_HORZ, "maximise horizontally"},
        {ewmh._NET_WM_ACTION_MAXIMIZE_VERT, "maximise vertically"}};
    // Any occurrence of a refused action fails, and the failure names it.
    for (const auto& [refused, name] : refusals) {
        EXPECT_EQ(std::count(allowed->begin(), allowed->end(), refused), 0) << name;
    }
    // Closing must stay allowed, so the window manager still offers a way out.
    EXPECT_NE(std::count(allowed->begin(), allowed->end(), connection->ewmh()->_NET_WM_ACTION_CLOSE),
              0);

    // Centred over its window.
    const X11Rect parentFrame = windows->frame(parentWindow);
    const X11Rect frame = windows->frame(window);
    // Centres compare within 2 pixels, halved as doubles so an odd width is not rounded away.
    EXPECT_NEAR(frame.x + frame.width / 2.0, parentFrame.x + parentFrame.width / 2.0, 2);
    EXPECT_TRUE(inside(frame, parentFrame));
}

// Return must reach the default action, Delete, even while Cancel has the focus; Space must then
// press Cancel.
TEST_F(AlertE2ETest, ReturnRunsTheDefaultButtonWhereverTheFocusIs) {
    std::vector<std::string> ran;
    auto dialog = Alert("Delete \"Notes\"?", "It cannot be undone.",
                        {Alert::Action("Cancel", false, [&] { ran.push_back("Cancel"); }),
                         Alert::Action("Delete", true, [&] { ran.push_back("Delete"); })})
                      .makeNSAlert();
    // Buttons come in the order of the actions, so the first is Cancel.
    QPushButton* cancel = dialog->buttons()[0];
    dialog->show();
    const xcb_window_t window = waitUntilShown(dialog.get(), "the alert");
    ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == dialog.get(); }));

    // Tab through the dialog until the focus comes back to "Cancel", as a user would.
    QWidget* const first = QApplication::focusWidget();
    // At most six presses, and each must move the focus before the next, or the test stops; the
    // loop ends as soon as Cancel has it.
    for (int presses = 0; presses < 6; ++presses) {
        QWidget* const before = QApplication::focusWidget();
        input->type(XKB_KEY_Tab);
        ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() != before; }));
        if (QApplication::focusWidget() == cancel) break;
    }
    // A null first focus would mean the dialog never had the keyboard, even if Cancel ends up with
    // it.
    EXPECT_NE(first, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), cancel);
    quillary::e2e::keepScreenshot(shot(windows->frame(window)), "alert-default-button");

    input->type(XKB_KEY_Return);
    EXPECT_TRUE(eventually([&] { return !ran.empty(); }));
    // Exactly one run, and only Delete: Cancel, which has the focus, must not run on Return.
    EXPECT_EQ(ran, std::vector<std::string>{"Delete"});

    // Space presses the button that has the focus.
    input->type(XKB_KEY_space);
    // The dialog stays open after Return and Cancel keeps the focus, so Space runs Cancel as the
    // second entry.
    EXPECT_TRUE(eventually([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"Delete", "Cancel"}));
}

}  // namespace

// The call fills alert_e2e::display before the application object exists, as the fixture's SetUp
// needs the display's name, and gives the display the same size the first test checks against.
int main(int argc, char** argv) {
    return quillary::e2e::runQtTestsOnPrivateDisplay(argc, argv, alert_e2e::display,
                                                     {.width = kScreenWidth, .height = kScreenHeight});
}
