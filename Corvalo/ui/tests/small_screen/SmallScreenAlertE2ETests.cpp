// The alert on a small screen (640 × 480) of a private Xvfb display with openbox: many buttons,
// a button title longer than the screen is wide, texts taller than it. The window manager's
// frame, title bar and close button included, stays on the screen, and the last button is
// reached with the pointer. The screenshots are kept with the others of the build.
#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <string>
#include <vector>

#include "../AlertE2EFixture.h"
#include "CorvaloUI/Alert.h"
#include "e2e/QtOnPrivateDisplay.h"

namespace {

using corvalo::Alert;
using namespace alert_e2e;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

TEST_F(AlertE2ETest, TheDialogAndEveryButtonStayOnASmallScreen) {
    const X11Rect screen{0, 0, kScreenWidth, kScreenHeight};
    const std::vector<std::string> titles = {"Save",    "Don't Save", "Cancel", "Save As…",
                                             "Compare", "Help",       "Keep Both", "Replace",
                                             "Skip",    "Stop",       "Retry",  "Ignore"};
    std::string longTitle = "Move everything into the folder";
    while (longTitle.size() < 300) longTitle += " with a rather long name";
    std::string manyLines;
    for (int line = 0; line < 100; ++line) manyLines += "Line " + std::to_string(line) + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> buttons;
        std::string message;
    };
    const Case cases[] = {
        {"alert-small-screen-6-buttons", {titles.begin(), titles.begin() + 6},
         "The document has changes that were not saved."},
        {"alert-small-screen-12-buttons", titles, "The document has changes that were not saved."},
        {"alert-small-screen-long-button-title", {"Cancel", longTitle}, "Move the files?"},
        {"alert-small-screen-12-buttons-many-lines", titles, manyLines},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ran;
        std::vector<Alert::Action> actions;
        for (const std::string& title : c.buttons) {
            actions.emplace_back(title, false, [&ran, title] { ran.push_back(title); });
        }
        auto dialog = Alert("Do you want to keep the changes?", c.message, actions).makeNSAlert();
        dialog->show();
        const xcb_window_t window = waitUntilShown(dialog.get(), c.name);
        const X11Rect frame = windows->frame(window);
        EXPECT_TRUE(inside(frame, screen)) << c.name << ": " << frame.x << "," << frame.y << " "
                                           << frame.width << "x" << frame.height;
        for (QPushButton* button : dialog->buttons()) {
            EXPECT_TRUE(inside(globalRect(button), screen))
                << c.name << ": " << button->text().toStdString();
        }
        quillary::e2e::keepScreenshot(shot(frame), c.name);

        QPushButton* last = dialog->buttons().back();
        const X11Rect place = globalRect(last);
        input->click(place.x + static_cast<int>(place.width) / 2,
                     place.y + static_cast<int>(place.height) / 2);
        EXPECT_TRUE(eventually([&] { return !ran.empty(); })) << c.name;
        EXPECT_EQ(ran, std::vector<std::string>{c.buttons.back()}) << c.name;
    }
}

}  // namespace

int main(int argc, char** argv) {
    return quillary::e2e::runQtTestsOnPrivateDisplay(
        argc, argv, alert_e2e::display, {.width = kScreenWidth, .height = kScreenHeight});
}
