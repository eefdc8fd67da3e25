// The application's windows that a desktop without a system tray cannot reach (the settings
// and about windows come from the status item's menu), and the panel's permission request,
// made by the real Qt views on the fake desktop but shown on a real X server: a private
// Xvfb display with openbox, on which Qt runs as on any desktop. Each test waits for the
// server to show the window, checks what the server knows of it and keeps a screenshot of
// it with the build.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "PanelFixture.h"
#include "Quillary/Preferences.h"
#include "Quillary/RootCoordinator.h"
#include "QuillaryUI/QtStatusItem.h"
#include "QuillaryUI/QtUserInterface.h"
#include "QuillaryUI/SettingsWindowView.h"
#include "UiFixture.h"
#include "e2e/Dispatch.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QtOnPrivateDisplay.h"
#include "e2e/QtWindowShown.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/Screenshot.h"
#include "e2e/TestInput.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/XcbReply.h"

namespace quillary::ui {
namespace {

using platform::X11Connection;
using platform::X11Rect;
using namespace std::chrono_literals;

// The display this process's Qt runs on, made in main before the application object: Qt
// connects to one display for the whole run.
quillary::e2e::PrivateDisplay* display = nullptr;

using quillary::e2e::patience;

const std::filesystem::path bundleDirectory = quillary::e2e::QuillaryProgram::bundleDirectory();

// The bundle of this build as the desktop describes it.
platform::Bundle builtBundle() {
    std::ifstream in(bundleDirectory / "Contents" / "Info.plist", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    const platform::PropertyListValue info = platform::parsePropertyList(platform::Data(bytes));
    platform::Bundle bundle{.url = bundleDirectory};
    if (const auto* dictionary = info.dictionary()) {
        bundle.infoDictionary = *dictionary;
        if (const auto* identifier = dictionary->find("CFBundleIdentifier")) {
            if (identifier->string()) bundle.bundleIdentifier = *identifier->string();
        }
    }
    return bundle;
}

class WindowScreenshotTest : public testing::QtWindowsTest {
protected:
    void SetUp() override {
        QtWindowsTest::SetUp();
        // The assets of this build, drawn as the program draws them.
        ui = std::make_shared<testing::CountingUserInterface>(
            std::make_shared<Images>(bundleDirectory / "Contents" / "Resources", fake.iconTheme));
        fake.bundles->setMainBundle(builtBundle());
        connection = X11Connection::open(display->name());
        windows = std::make_unique<platform::X11Windows>(*connection);
        input = std::make_unique<quillary::e2e::TestInput>(display->name());
    }

    // Runs Qt's events and the main queues until the condition holds: the X server's
    // answers reach this process through Qt's loop.
    bool eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            mainQueue.runUntilIdle();
            platform::MainExecutor::shared().runUntilIdle();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            connection->waitForEvents(std::chrono::steady_clock::now() + 10ms);
        }
    }

    // The window's own area on the screen, inside any frame of the window manager's.
    X11Rect contentArea(xcb_window_t window) {
        X11Rect frame = windows->frame(window);
        const auto extents = windows->property(window, connection->ewmh()->_NET_FRAME_EXTENTS);
        if (extents && extents->values32().size() >= 4) {
            const std::vector<std::uint32_t> e = extents->values32();
            frame = {frame.x + static_cast<int>(e[0]), frame.y + static_cast<int>(e[2]),
                     frame.width - e[0] - e[1], frame.height - e[2] - e[3]};
        }
        return frame;
    }
    platform::ArgbImage shot(const X11Rect& area) {
        return quillary::e2e::grabScreen(connection->xcb(), area);
    }
    // Waits until the server shows the window: mapped where Qt has it, painted as Qt paints
    // it and, unless it is left to itself, taken over by the window manager with its frame.
    // Keeps its screenshot, frame and all.
    void expectShown(QWidget* widget, const std::string& title, const std::string& name,
                     bool managed = true) {
        expectShownUntitled(widget, name, managed);
        EXPECT_EQ(windows->title(shown).value_or(""), title);
    }
    void expectShownUntitled(QWidget* widget, const std::string& name, bool managed) {
        const auto window = static_cast<xcb_window_t>(widget->winId());
        ASSERT_TRUE(eventually([&] {
            if (!input->isViewable(window) ||
                !quillary::e2e::shownAsQtHasIt(*connection, widget)) {
                return false;
            }
            if (!managed) return true;
            const std::vector<xcb_window_t> clients = windows->clientList();
            return std::find(clients.begin(), clients.end(), window) != clients.end() &&
                   windows->property(window, connection->ewmh()->_NET_FRAME_EXTENTS);
        })) << name
            << " never showed";
        shown = window;
        quillary::e2e::keepScreenshot(shot(windows->frame(window)), name);
    }

    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::unique_ptr<quillary::e2e::TestInput> input;
    xcb_window_t shown = XCB_NONE;
};

QWidget* windowOf(const CoordinatorProtocol& coordinator) {
    return static_cast<corvalo::QtWindow&>(*coordinator.rootController()->window()).widget();
}

TEST_F(WindowScreenshotTest, SettingsGeneralAndUpdatesTabs) {
    makeRoot().showSettings();
    const auto& settings = *root->settingsCoordinator();
    expectShown(windowOf(settings), "Settings", "settings-general");

    // The "Updates" tab, clicked as a user would.
    auto* view =
        qobject_cast<SettingsWindowView*>(QtUserInterface::contentView(*settings.rootController()));
    ASSERT_TRUE(view);
    QTabBar* tabs = view->tabs()->tabBar();
    const platform::ArgbImage general = shot(contentArea(shown));
    const QPoint tab = tabs->mapToGlobal(tabs->tabRect(1).center());
    input->click(tab.x(), tab.y());
    ASSERT_TRUE(eventually([&] {
        return view->tabs()->currentIndex() == 1 && shot(contentArea(shown)).pixels != general.pixels;
    }));
    expectShown(windowOf(settings), "Settings", "settings-updates");
}

TEST_F(WindowScreenshotTest, AboutWindow) {
    makeRoot().showAbout();
    expectShown(windowOf(*root->aboutCoordinator()), "About Quillary", "about");
}

TEST_F(WindowScreenshotTest, PanelAskingForThePermission) {
    fake.accessibility->setTrusted(false);
    makeRoot();
    root->mainWindowController()->showWindow();
    expectShown(static_cast<corvalo::QtWindow&>(*root->mainWindowController()->window()).widget(),
                "Quillary", "panel-permission-request", false);
}

TEST_F(WindowScreenshotTest, StatusMenu) {
    makeRoot().menuManager().setUp();
    auto item = std::dynamic_pointer_cast<QtStatusItem>(root->menuManager().menuItem());
    ASSERT_TRUE(item && item->menu());
    item->menu()->popup(QPoint(200, 150));
    expectShownUntitled(item->menu(), "status-menu", false);
    // A menu pops up over everything, out of the window manager's hands.
    platform::XcbPtr<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection->xcb(), xcb_get_window_attributes(connection->xcb(), shown), nullptr)};
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    item->menu()->close();
}

}  // namespace
}  // namespace quillary::ui

int main(int argc, char** argv) {
    return quillary::e2e::runQtTestsOnPrivateDisplay(argc, argv, quillary::ui::display);
}
