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
    std::shared_ptr<ListWindowViewModel> makeModel() {
        monitor = makeMonitor();
        auto interaction = std::make_shared<InteractionController>(
            desktop, std::make_shared<FakeWindowController>());
        auto model = ListWindowViewModel::make(interaction, monitor, fake.workspace, desktop,
                                               fake.opener->fileViewerBundleIdentifier());
        stateChanges = 0;
        watch = model->observeState([this] { ++stateChanges; });
        return model;
    }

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
    pumpRunLoop();
    EXPECT_EQ(listed(model->state()), Lines{"*Notes"});
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(fake.accessibility->post(existing, "AXMoved"), 1u);
    pumpRunLoop();
    EXPECT_EQ(stateChanges, 2);
    fake.accessibility->destroyElement(existing);
    EXPECT_EQ(fake.accessibility->post(existing, "AXUIElementDestroyed"), 1u);
    pumpRunLoop();
    EXPECT_EQ(listed(model->state()), Lines{});
    stateChanges = 0;

    auto created = fake.accessibility->addWindow(viewerPid, "New");
    fake.accessibility->post(created, "AXWindowCreated");
    pumpRunLoop();
    EXPECT_EQ(listed(model->state()), Lines{"New"});
    EXPECT_EQ(stateChanges, 1);

    // A window that appeared while observed is followed when retitled.
    fake.accessibility->setAttribute(created, "AXTitle", platform::AXObject{"Renamed"});
    fake.accessibility->post(created, "AXTitleChanged");
    pumpRunLoop();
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
    EXPECT_EQ(pumpRunLoop(), 0u);
    EXPECT_EQ(stateChanges, 2);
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
