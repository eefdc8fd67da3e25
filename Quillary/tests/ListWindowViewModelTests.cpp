#include <gtest/gtest.h>

#include "PanelFixture.h"
#include "Quillary/ListWindowViewModel.h"
#include "Quillary/fake/FakeWindow.h"

namespace quillary {
namespace {

using platform::AXError;
using platform::FakeAXOperation;
using Lines = std::vector<std::string>;

class ListWindowViewModelTest : public testing::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // The list follows its application while the panel shows.
        panel->setVisible(true);
    }

    std::shared_ptr<ListWindowViewModel> makeModel() {
        monitor = makeMonitor();
        auto interaction = std::make_shared<InteractionController>(desktop, panelController);
        auto model = ListWindowViewModel::make(interaction, monitor, fake.workspace, desktop,
                                               fake.opener->fileViewerBundleIdentifier(),
                                               mainQueue, sleep);
        // The frame its first listing began has ended.
        endFrame();
        stateChanges = 0;
        watch = model->observeState([this] { ++stateChanges; });
        return model;
    }
    // The frame of the last refresh ends: the main queue runs its wait.
    void endFrame() { mainQueue.runUntilIdle(); }
    // Delivers what the observers hold, then lets the frame that follows end and delivers
    // what waited for it.
    void showChanges() {
        pumpRunLoop();
        endFrame();
        pumpRunLoop();
    }

    // A counter in the window's title moves on, as the desktop announces it.
    void count(const platform::AXElementRef& window, int percent) {
        fake.accessibility->setAttribute(
            window, "AXTitle", platform::AXObject{"Building " + std::to_string(percent) + "%"});
        fake.accessibility->post(window, "AXTitleChanged");
    }
    // How often the application's windows were listed (each refresh lists them once).
    std::size_t listings() const {
        std::size_t count = 0;
        for (const auto& call : fake.accessibility->calls()) {
            count += call.operation == FakeAXOperation::copyAttributeValue &&
                     call.name == "AXWindows";
        }
        return count;
    }

    std::shared_ptr<FakeWindow> panel = std::make_shared<FakeWindow>("Quillary");
    std::shared_ptr<FakeWindowController> panelController =
        std::make_shared<FakeWindowController>(panel);
    // Waits that end at once: a frame ends when the main queue runs its wait. Each is recorded.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    Sleep sleep = [sleeps = sleeps](std::chrono::milliseconds duration) -> platform::Task<void> {
        sleeps->push_back(duration);
        co_return;
    };
    std::shared_ptr<AppsMonitor> monitor;
    int stateChanges = 0;
    platform::Cancellable watch;
};

TEST_F(ListWindowViewModelTest, SelectsTheFileViewerAndListsOnlyTitledWindows) {
    auto viewer = launchViewer();
    launchApp(10, "com.example.editor", "Editor");
    fake.accessibility->addWindow(viewerPid, "Documents");
    fake.accessibility->addWindow(viewerPid, "");
    auto sheet = fake.accessibility->addWindow(viewerPid, "Sheet");
    fake.accessibility->setAttribute(sheet, "AXRole", platform::AXObject{"AXSheet"});
    auto unreadable = fake.accessibility->addWindow(viewerPid, "Unreadable");
    fake.accessibility->injectError(FakeAXOperation::copyMultipleAttributeValues,
                                    AXError::cannotComplete, unreadable, "AXRole");
    fake.accessibility->addWindow(viewerPid, "Downloads");

    auto model = makeModel();
    EXPECT_EQ(listed(model->state()), (Lines{"Documents", "Downloads"}));
    EXPECT_EQ(selected(model->state()), "Finder");
    EXPECT_EQ(std::get<ListWindowViewModel::Windows>(model->state()).apps, monitor->runningApps());
    ASSERT_TRUE(model->app());
    EXPECT_EQ(model->app()->runningApp, viewer.application);
    EXPECT_EQ(model->observers().size(), 1u);
}

TEST_F(ListWindowViewModelTest, NotificationsOfTheSelectedApplicationRefreshTheList) {
    launchViewer();
    auto existing = fake.accessibility->addWindow(viewerPid, "Notes");
    auto model = makeModel();
    EXPECT_EQ(listed(model->state()), Lines{"Notes"});

    // A window open before the observation began is followed as a new one is: retitled,
    // moved and closed.
    fake.accessibility->setAttribute(existing, "AXTitle", platform::AXObject{"*Notes"});
    EXPECT_EQ(fake.accessibility->post(existing, "AXTitleChanged"), 1u);
    showChanges();
    EXPECT_EQ(listed(model->state()), Lines{"*Notes"});
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(fake.accessibility->post(existing, "AXMoved"), 1u);
    showChanges();
    EXPECT_EQ(stateChanges, 2);
    fake.accessibility->destroyElement(existing);
    EXPECT_EQ(fake.accessibility->post(existing, "AXUIElementDestroyed"), 1u);
    showChanges();
    EXPECT_EQ(listed(model->state()), Lines{});
    stateChanges = 0;

    auto created = fake.accessibility->addWindow(viewerPid, "New");
    fake.accessibility->post(created, "AXWindowCreated");
    showChanges();
    EXPECT_EQ(listed(model->state()), Lines{"New"});
    EXPECT_EQ(stateChanges, 1);

    // A window that appeared while observed is followed when retitled.
    fake.accessibility->setAttribute(created, "AXTitle", platform::AXObject{"Renamed"});
    fake.accessibility->post(created, "AXTitleChanged");
    showChanges();
    EXPECT_EQ(listed(model->state()), Lines{"Renamed"});
}

TEST_F(ListWindowViewModelTest, ABurstOfNotificationsRefreshesOnceAndEndsExact) {
    launchViewer();
    auto model = makeModel();
    // Windows come and go faster than the list follows: twenty open in one burst...
    std::vector<platform::AXElementRef> opened;
    for (int i = 1; i <= 20; ++i) {
        opened.push_back(fake.accessibility->addWindow(viewerPid, "Window " + std::to_string(i)));
        EXPECT_EQ(fake.accessibility->post(opened.back(), "AXWindowCreated"), 1u);
    }
    EXPECT_EQ(stateChanges, 0);
    EXPECT_GE(pumpRunLoop(), 20u);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(listed(model->state()).size(), 20u);
    endFrame();

    // ...and half of them close in the next.
    for (std::size_t i = 0; i < opened.size(); i += 2) {
        fake.accessibility->destroyElement(opened[i]);
        EXPECT_EQ(fake.accessibility->post(opened[i], "AXUIElementDestroyed"), 1u);
    }
    pumpRunLoop();
    EXPECT_EQ(stateChanges, 2);
    ASSERT_EQ(listed(model->state()).size(), 10u);
    EXPECT_EQ(listed(model->state()).front(), "Window 2");
    // Nothing more is due once the bursts are through.
    endFrame();
    EXPECT_EQ(pumpRunLoop(), 0u);
    EXPECT_EQ(stateChanges, 2);
}

// A counter in a title (a build's or a download's) changes faster than the screen shows it:
// while the panel shows, the first change is listed at once and the rest of its frame's are
// listed together as the frame ends, each in a pass of the run loop of its own.
TEST_F(ListWindowViewModelTest, WhileThePanelShowsChangesAreListedAtMostOnceAFrame) {
    launchViewer();
    const auto counter = fake.accessibility->addWindow(viewerPid, "Building 0%");
    auto model = makeModel();
    sleeps->clear();
    fake.accessibility->clearCalls();
    const auto change = [&](int percent) {
        count(counter, percent);
        pumpRunLoop();
    };

    change(1);
    EXPECT_EQ(listings(), 1u);
    EXPECT_EQ(stateChanges, 1);
    for (int percent = 2; percent <= 10; ++percent) change(percent);
    EXPECT_EQ(listings(), 1u);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_TRUE(model->hasUnfollowedChanges());

    endFrame();
    pumpRunLoop();
    EXPECT_EQ(listings(), 2u);
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(listed(model->state()), Lines{"Building 10%"});
    EXPECT_FALSE(model->hasUnfollowedChanges());
    // A frame without changes lists nothing as it ends.
    endFrame();
    EXPECT_EQ(pumpRunLoop(), 0u);
    EXPECT_EQ(listings(), 2u);
    EXPECT_EQ(*sleeps, (std::vector{ListWindowViewModel::frameInterval,
                                    ListWindowViewModel::frameInterval}));
}

// What nothing shows costs nothing: while the panel is hidden, however often the windows
// change, they are not read; the next showing lists them once.
TEST_F(ListWindowViewModelTest, WhileThePanelIsHiddenChangesAreOnlyNoted) {
    launchViewer();
    const auto counter = fake.accessibility->addWindow(viewerPid, "Building 0%");
    auto model = makeModel();
    panel->close();
    fake.accessibility->clearCalls();
    sleeps->clear();
    for (int percent = 1; percent <= 100; ++percent) {
        count(counter, percent);
        showChanges();
    }
    fake.accessibility->post(fake.accessibility->addWindow(viewerPid, "Log"), "AXWindowCreated");
    showChanges();
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::copyAttributeValue), 0u);
    EXPECT_EQ(fake.accessibility->callCount(FakeAXOperation::copyMultipleAttributeValues), 0u);
    EXPECT_EQ(stateChanges, 0);
    EXPECT_TRUE(sleeps->empty());
    EXPECT_TRUE(model->hasUnfollowedChanges());

    // What the chord does before it shows the panel.
    model->refresh();
    EXPECT_EQ(listings(), 1u);
    EXPECT_EQ(listed(model->state()), (Lines{"Building 100%", "Log"}));
    EXPECT_FALSE(model->hasUnfollowedChanges());
}

// What the chord asks before it shows a list it read ahead: whether anything came since.
TEST_F(ListWindowViewModelTest, ItTellsWhetherChangesCameSinceTheLastListing) {
    launchViewer();
    auto window = fake.accessibility->addWindow(viewerPid, "Notes");
    auto model = makeModel();
    EXPECT_FALSE(model->hasUnfollowedChanges());
    // A notification not delivered yet, then delivered and followed.
    fake.accessibility->post(window, "AXTitleChanged");
    EXPECT_TRUE(model->hasUnfollowedChanges());
    pumpRunLoop();
    EXPECT_FALSE(model->hasUnfollowedChanges());
    // An application started since reaches the menu with a listing only.
    launchApp(10, "com.example.editor", "Editor");
    EXPECT_TRUE(model->hasUnfollowedChanges());
    model->refresh();
    EXPECT_FALSE(model->hasUnfollowedChanges());
}

TEST_F(ListWindowViewModelTest, WithoutPermissionItAsksForItAndStillObserves) {
    launchViewer();
    fake.accessibility->setTrusted(false);
    auto model = makeModel();
    EXPECT_EQ(listed(model->state()), Lines{"needPermission"});
    EXPECT_EQ(model->observers().size(), 1u);
    EXPECT_EQ(fake.accessibility->promptCount(), 0);
}

TEST_F(ListWindowViewModelTest, AFailedObservationIsPrintedAndKeepsTheList) {
    auto viewer = launchViewer();
    fake.accessibility->addWindow(viewerPid, "Documents");
    fake.accessibility->injectError(FakeAXOperation::addNotification, AXError::cannotComplete,
                                    viewer.element, "AXWindowCreated");
    std::shared_ptr<ListWindowViewModel> model;
    const Lines lines = testing::printedLines([&] { model = makeModel(); });
    EXPECT_EQ(lines, Lines{"Error observing: axError(AXError.cannotComplete)"});
    EXPECT_TRUE(model->observers().empty());
    EXPECT_EQ(listed(model->state()), Lines{"Documents"});
}

TEST_F(ListWindowViewModelTest, SelectingReplacesTheObserverAndIgnoresApplicationsWithoutElement) {
    launchViewer();
    auto editor = launchApp(10, "com.example.editor", "Editor");
    fake.accessibility->addWindow(10, "Draft");
    auto model = makeModel();
    const auto viewerObserver = model->observers().at(0);

    model->selectApp(editor.application);
    EXPECT_EQ(listed(model->state()), Lines{"Draft"});
    EXPECT_EQ(selected(model->state()), "Editor");
    ASSERT_EQ(model->observers().size(), 1u);
    const auto editorObserver = model->observers().at(0);
    EXPECT_NE(editorObserver, viewerObserver);

    // The file viewer's notifications no longer reach the list.
    const int before = stateChanges;
    fake.accessibility->post(fake.accessibility->addWindow(viewerPid, "Late"), "AXWindowCreated");
    pumpRunLoop();
    EXPECT_EQ(stateChanges, before);

    // Selecting the selected application again renews its observer.
    model->selectApp(editor.application);
    ASSERT_EQ(model->observers().size(), 1u);
    EXPECT_NE(model->observers().at(0), editorObserver);

    auto gone = std::make_shared<platform::FakeRunningApplication>(99, "com.example.gone");
    gone->setTerminated(true);
    const int changes = stateChanges;
    model->selectApp(gone);
    EXPECT_EQ(model->app()->runningApp, editor.application);
    EXPECT_EQ(stateChanges, changes);
}

TEST_F(ListWindowViewModelTest, WithoutFileViewerTheFrontmostListedApplicationIsSelected) {
    auto editor = launchApp(10, "com.example.editor", "Editor");
    launchApp(11, "com.example.mail", "Mail");
    fake.accessibility->addWindow(10, "Draft");
    fake.workspace->setFrontmostApplication(editor.application);
    auto model = makeModel();
    EXPECT_EQ(selected(model->state()), "Editor");
    EXPECT_EQ(listed(model->state()), Lines{"Draft"});
    EXPECT_EQ(model->observers().size(), 1u);
}

TEST_F(ListWindowViewModelTest, WithNothingToSelectTheListIsEmptyAndTheMenuStays) {
    launchApp(10, "com.example.editor", "Editor");
    fake.workspace->setFrontmostApplication(self);  // not in the menu
    auto model = makeModel();
    EXPECT_FALSE(model->app());
    EXPECT_EQ(listed(model->state()), Lines{});
    EXPECT_EQ(selected(model->state()), "none");
    EXPECT_EQ(std::get<ListWindowViewModel::Windows>(model->state())
                  .apps.at(AppsMonitor::AppGrouping::track)
                  .size(),
              1u);
    EXPECT_TRUE(model->observers().empty());
    model->refresh();
    EXPECT_EQ(listed(model->state()), Lines{});
}

TEST_F(ListWindowViewModelTest, WithNothingSelectedItSelectsLaterAsItWouldHaveAtStart) {
    auto editor = launchApp(10, "com.example.editor", "Editor");
    fake.accessibility->addWindow(10, "Draft");
    fake.workspace->setFrontmostApplication(self);  // not in the menu
    auto model = makeModel();
    ASSERT_FALSE(model->app());
    EXPECT_FALSE(model->selectStartingAppIfNone());
    EXPECT_FALSE(model->app());

    // The front application of the menu, observed and listed.
    fake.workspace->setFrontmostApplication(editor.application);
    EXPECT_TRUE(model->selectStartingAppIfNone());
    EXPECT_EQ(selected(model->state()), "Editor");
    EXPECT_EQ(listed(model->state()), Lines{"Draft"});
    EXPECT_EQ(model->observers().size(), 1u);

    // With one selected, nothing changes, not even for the file viewer.
    launchViewer();
    const int changes = stateChanges;
    EXPECT_FALSE(model->selectStartingAppIfNone());
    EXPECT_EQ(selected(model->state()), "Editor");
    EXPECT_EQ(stateChanges, changes);
}

TEST_F(ListWindowViewModelTest, WhenTheSelectedApplicationQuitsTheSelectionMovesOn) {
    launchViewer();
    auto editor = launchApp(10, "com.example.editor", "Editor");
    launchApp(11, "com.example.mail", "Mail");
    fake.accessibility->addWindow(11, "Inbox");
    auto model = makeModel();

    model->selectApp(editor.application);
    fake.terminate(10);
    EXPECT_EQ(selected(model->state()), "Finder");

    // Without the file viewer, the first application of the menu.
    fake.terminate(viewerPid);
    EXPECT_EQ(selected(model->state()), "Mail");
    EXPECT_EQ(listed(model->state()), Lines{"Inbox"});

    // With nothing left, no selection and no observer.
    fake.terminate(11);
    EXPECT_FALSE(model->app());
    EXPECT_EQ(selected(model->state()), "none");
    EXPECT_TRUE(model->observers().empty());

    // Another application quitting changes nothing.
    launchApp(12, "com.example.notes", "Notes");
    model->selectApp(fake.workspace->runningApplication(12));
    const int changes = stateChanges;
    launchApp(13, "com.example.other", "Other");
    fake.terminate(13);
    EXPECT_EQ(stateChanges, changes);
}

}  // namespace
}  // namespace quillary
