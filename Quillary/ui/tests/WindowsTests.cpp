// The onboarding, about and settings windows with their views on the fake desktop.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "PanelFixture.h"
#include "Quillary/AboutCoordinator.h"
#include "Quillary/OnboardingCoordinator.h"
#include "Quillary/Preferences.h"
#include "Quillary/RootCoordinator.h"
#include "QuillaryUI/AboutWindowView.h"
#include "QuillaryUI/OnboardingViews.h"
#include "QuillaryUI/QtUserInterface.h"
#include "QuillaryUI/SettingsWindowView.h"
#include "QuillaryUI/UpdateAlerts.h"
#include "UiFixture.h"
#include "platform/tasks/MainExecutor.h"
#include "platform/testing/TestSupport.h"

namespace quillary::ui {
namespace {

using platform::Event;
using platform::EventType;
using platform::Shortcut;
using Target = platform::FakeEventMonitors::Target;
namespace flag = platform::ModifierFlag;
namespace key = platform::KeyCodes;

// Every label's text under the widget, in creation order.
QStringList texts(const QWidget* widget) {
    // findChildren walks the whole subtree depth-first, so labels nested in layouts and group
    // boxes count too; labels with empty text, such as ones showing only a picture, are left out
    // so the expected lists hold only words a user reads.
    QStringList result;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) result << label->text();
    }
    return result;
}

// Unlike texts, every button below the widget is kept, even one with empty text, so a button that
// loses its caption changes the list's length and shows up in the comparison.
QStringList buttonTexts(const QWidget* widget) {
    QStringList result;
    for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        result << button->text();
    }
    return result;
}

// Every window test starts from the fixture's fake desktop; the helpers below reach the Qt widgets
// that stand behind a coordinator, and settle drains the queues between steps.
class WindowsTest : public testing::QtWindowsTest {
protected:
    static QWidget* windowOf(const CoordinatorProtocol& coordinator) {
        // The cast takes for granted that each coordinator's root controller lives in the
        // Qt-backed window type; the tests only ever build such windows through the fixture.
        return static_cast<corvalo::QtWindow&>(*coordinator.rootController()->window()).widget();
    }
    static QWidget* contentOf(const CoordinatorProtocol& coordinator) {
        // Tests qobject_cast the result to the view class they expect and assert it is not null,
        // so a different page fails the test instead of crashing it.
        return QtUserInterface::contentView(*coordinator.rootController());
    }
    // Runs what the views and the store have posted.
    void settle() {
        // Work run on one queue can post to another: the main queue may post to the shared
        // executor, which may post Qt events that post back. Five rounds bound that
        // back-and-forth; a chain longer than five hops would still leave work pending after
        // settle.
        for (int i = 0; i < 5; ++i) {
            mainQueue.runUntilIdle();
            platform::MainExecutor::shared().runUntilIdle();
            QCoreApplication::processEvents();
        }
    }
    // The activation panel belongs to the root's main window controller, so its window's
    // visibility tells whether a chord opened it.
    bool panelVisible() const { return root->mainWindowController()->window()->isVisible(); }
};

// --- onboarding ----------------------------------------------------------------------------------

TEST_F(WindowsTest, AnUntrustedLaunchShowsThePermissionsPage) {
    // Without trust the root starts onboarding on the permissions page instead of the
    // instructions.
    fake.accessibility->setTrusted(false);
    makeRoot().start();
    // Exactly one child coordinator, the onboarding one, is expected after start.
    ASSERT_EQ(root->childCoordinators.size(), 1u);
    const auto& onboarding = *root->childCoordinators[0];
    QWidget* window = windowOf(onboarding);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Quillary");
    // The onboarding window can be left only through its own buttons, while minimizing stays
    // allowed.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // qobject_cast yields null when the content is another page, which the assertion turns into a
    // failure.
    auto* page = qobject_cast<OnboardWindowPermissionsView*>(contentOf(onboarding));
    ASSERT_TRUE(page);
    // It names the desktop's file manager, and what stands for the permission on this desktop.
    EXPECT_EQ(texts(page), (QStringList{"Welcome to Quillary!", "Finder's windows at your mousetip",
                                        "Let's get started...", "Step 1",
                                        "Quillary needs an EWMH window manager (such as openbox) "
                                        "to properly function.\nThis page turns green when one "
                                        "runs.",
                                        "Step 2"}));
    EXPECT_EQ(buttonTexts(page), (QStringList{"Check for Window Manager", "Relaunch App"}));
    // Relaunch stays disabled at first, since nothing has been granted after the untrusted start.
    EXPECT_FALSE(page->permissionView()->relaunchButton()->isEnabled());
    EXPECT_EQ(page->permissionView()->sealSymbol(), "xmark.seal.fill");
    // Nothing about the instructions changed.
    EXPECT_TRUE(defaults->getValue(preferences::needsShowingInstructions()));
}

// The welcome names the file manager as it goes by (the names the desktops' own file managers
// are given from their entries), in the possessive that reads naturally.
TEST_F(WindowsTest, TheWelcomeNamesTheFileManagerNaturally) {
    // Each entry pairs a file manager's name with the caption expected; a name ending in "s", as
    // "Files", takes only an apostrophe.
    const std::pair<const char*, const char*> cases[] = {
        {"PCManFM", "PCManFM's windows at your mousetip"},
        {"PCManFM-Qt", "PCManFM-Qt's windows at your mousetip"},
        {"Thunar", "Thunar's windows at your mousetip"},
        {"Files", "Files' windows at your mousetip"},
        {"Caja", "Caja's windows at your mousetip"},
        {"Dolphin", "Dolphin's windows at your mousetip"},
    };
    // The sleep function returns at once, so the model's polling never waits in real time during
    // the test.
    auto model = PermissionRequestViewModel::make(
        desktop, mainQueue, [](std::chrono::milliseconds) -> platform::Task<void> { co_return; });
    for (const auto& [name, caption] : cases) {
        // The fourth argument gives the file manager's name; the next page is built without it.
        OnboardWindowPermissionsView page(model, QPixmap(), [] {}, std::string(name));
        EXPECT_TRUE(texts(&page).contains(caption)) << texts(&page).join("|").toStdString();
    }
    // With no name given, the caption falls back to "Your".
    OnboardWindowPermissionsView page(model, QPixmap(), [] {});
    EXPECT_TRUE(texts(&page).contains("Your windows at your mousetip"));
    // Granting trust and draining the queue lets the model's polling, if it runs, come to its end
    // before the fixture tears down.
    fake.accessibility->setTrusted(true);
    mainQueue.runUntilIdle();
}

// Three cases: never trusted gives no relaunch; trusted only after the request gives one; trusted
// from the start gives none, as nothing new was granted.
TEST_F(WindowsTest, RelaunchIsOfferedOnlyToAnUntrustedStartOnceTrusted) {
    struct Case {
        bool trustedAtStart;
        bool trustedAfterRequest;
        bool relaunchEnabled;
    };
    for (const Case c :
         {Case{false, false, false}, Case{false, true, true}, Case{true, true, false}}) {
        // The trace prints both booleans, so a failure names the case it came from.
        SCOPED_TRACE(::testing::Message() << c.trustedAtStart << c.trustedAfterRequest);
        fake.accessibility->setTrusted(c.trustedAtStart);
        auto model = PermissionRequestViewModel::make(
            desktop, mainQueue,
            [](std::chrono::milliseconds) -> platform::Task<void> { co_return; });
        int relaunches = 0;
        OnboardWindowPermissionsView page(model, QPixmap(), [&] { ++relaunches; });
        // A second view on the same model shows that a check made through one view reaches every
        // view of it.
        PermissionRequestView second(model, [] {});  // the panel's, at the same time
        fake.accessibility->setTrusted(c.trustedAfterRequest);
        // Trust is set before the press, so the check the press runs sees the case's later state.
        page.permissionView()->permissionButton()->click();

        for (PermissionRequestView* view : {page.permissionView(), &second}) {
            EXPECT_EQ(view->relaunchButton()->isEnabled(), c.relaunchEnabled);
            EXPECT_EQ(view->sealSymbol(),
                      c.trustedAfterRequest ? "checkmark.seal.fill" : "xmark.seal.fill");
        }
        // A disabled button's click() does nothing in Qt, so the counter rises only in the case
        // where relaunch is offered.
        page.permissionView()->relaunchButton()->click();
        EXPECT_EQ(relaunches, c.relaunchEnabled ? 1 : 0);
        // The polls end with the grant.
        fake.accessibility->setTrusted(true);
        mainQueue.runUntilIdle();
    }
}

// There is no permission to grant on this desktop: the first step's button looks for the
// window manager at once and says what it found, in every view of the shared model.
TEST_F(WindowsTest, TheFirstStepsButtonLooksForAWindowManagerAndSaysWhatItFound) {
    fake.accessibility->setTrusted(false);
    auto model = PermissionRequestViewModel::make(
        desktop, mainQueue, [](std::chrono::milliseconds) -> platform::Task<void> { co_return; });
    OnboardWindowPermissionsView page(model, QPixmap(), [] {});
    PermissionRequestView panel(model, [] {});
    PermissionRequestView& view = *page.permissionView();
    // The explanation before any press states what is needed, not what was found.
    const QString needed = view.explanation()->text();
    EXPECT_TRUE(needed.contains("needs an EWMH window manager (such as openbox)"))
        << needed.toStdString();

    view.permissionButton()->click();
    // One press asks the desktop once, as the fake's prompt count shows.
    EXPECT_EQ(fake.accessibility->promptCount(), 1);
    // Both the onboarding page and the panel's view share the model, so both show the same
    // finding.
    for (PermissionRequestView* shown : {&view, &panel}) {
        const QString found = shown->explanation()->text();
        EXPECT_TRUE(found.startsWith("No EWMH window manager runs on this display."))
            << found.toStdString();
        EXPECT_TRUE(found.contains("_NET_SUPPORTING_WM_CHECK, such as openbox"))
            << found.toStdString();
        EXPECT_EQ(shown->sealSymbol(), "xmark.seal.fill");
    }

    // One starts: the next press finds it, and the page says so.
    fake.accessibility->setTrusted(true);
    view.permissionButton()->click();
    for (PermissionRequestView* shown : {&view, &panel}) {
        EXPECT_EQ(shown->explanation()->text(),
                  "An EWMH window manager runs: Quillary can list and act on windows.");
        EXPECT_EQ(shown->sealSymbol(), "checkmark.seal.fill");
        // Found after an untrusted start, the window manager makes relaunch available, as in the
        // second relaunch case.
        EXPECT_TRUE(shown->relaunchButton()->isEnabled());
    }
    mainQueue.runUntilIdle();
}

TEST_F(WindowsTest, TheGrantIsNoticedByPollingEveryHalfSecond) {
    fake.accessibility->setTrusted(false);
    // The lambda captures a shared pointer, so the test can read what the coroutine recorded
    // however often the model copies it.
    auto sleeps = std::make_shared<std::vector<std::chrono::milliseconds>>();
    auto model = PermissionRequestViewModel::make(
        desktop, mainQueue, [sleeps](std::chrono::milliseconds duration) -> platform::Task<void> {
            sleeps->push_back(duration);
            co_return;
        });
    OnboardWindowPermissionsView page(model, QPixmap(), [] {});
    PermissionRequestView& view = *page.permissionView();
    view.permissionButton()->click();
    // Each runOne runs one queued poll; while still untrusted, every poll asks for another 500 ms
    // sleep, so three runs leave three recorded sleeps.
    for (int poll = 0; poll < 3; ++poll) mainQueue.runOne();
    EXPECT_EQ(*sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(500)));
    // No grant yet, so relaunch stays disabled after three polls.
    EXPECT_FALSE(view.relaunchButton()->isEnabled());

    fake.accessibility->setTrusted(true);
    mainQueue.runUntilIdle();
    EXPECT_TRUE(view.relaunchButton()->isEnabled());
    EXPECT_EQ(view.sealSymbol(), "checkmark.seal.fill");
    // Four in all: the three counted above and one more run by runUntilIdle before a check saw the
    // grant.
    EXPECT_EQ(sleeps->size(), 4u);  // the check that found the grant scheduled none
}

// No trust is set here, and the root starts with the instructions page.
TEST_F(WindowsTest, TheInstructionsShowTheShortcutOnceAndOkClosesThem) {
    makeRoot().start();
    ASSERT_EQ(root->childCoordinators.size(), 1u);
    auto onboarding = root->childCoordinators[0];
    auto* page = qobject_cast<OnboardWindowInstructionsView*>(contentOf(*onboarding));
    ASSERT_TRUE(page);
    // The shortcut line shows the chord with Qt's key names.
    EXPECT_EQ(page->instructionsLabel()->text(),
              "To activate Quillary, you simply need to\ninvoke the following keyboard "
              "shortcut:\nCtrl+Alt+Shift");
    EXPECT_TRUE(texts(page).contains("You can change the shortcut in the Settings menu"));
    // The flag is cleared as soon as the page appears, so a later launch does not show the
    // instructions again.
    EXPECT_FALSE(defaults->getValue(preferences::needsShowingInstructions()));
    EXPECT_TRUE(windowOf(*onboarding)->isVisible());

    page->okButton()->click();
    // The OK press closes the window through queued work, so settle runs before anything is
    // checked.
    quillary::testing::printedLines([&] { settle(); });
    EXPECT_FALSE(windowOf(*onboarding)->isVisible());
    // Closing drops the onboarding coordinator from the root and its window from the activation
    // controller's open windows.
    EXPECT_TRUE(root->childCoordinators.empty());
    EXPECT_TRUE(root->activationController()->openWindows.empty());
}

// On a German keyboard the key at the place of a US "Y" types "z": the instructions name the
// shortcut recorded there by what the key types now.
TEST_F(WindowsTest, TheInstructionsNameKeysByTheKeyboardLayoutInUse) {
    // Key code 16 is labelled "z" by the fake layout.
    fake.events->setKeyLabel(16, "z");
    // The stored shortcut keeps key code 16 with Control and Option.
    defaults->setValue(std::optional<SelfCodable>(SelfCodable(
                           Shortcut(16, flag::control | flag::option, "\x1a", "z"))),
                       preferences::activationShortcut());
    makeRoot().start();
    ASSERT_EQ(root->childCoordinators.size(), 1u);
    auto* page =
        qobject_cast<OnboardWindowInstructionsView*>(contentOf(*root->childCoordinators[0]));
    ASSERT_TRUE(page);
    // The name shown comes from the label the layout gives key 16 now, written in upper case.
    EXPECT_TRUE(page->instructionsLabel()->text().endsWith("\nCtrl+Alt+Z"))
        << page->instructionsLabel()->text().toStdString();
}

// --- about ---------------------------------------------------------------------------------------

TEST_F(WindowsTest, TheAboutWindowShowsTheBundlesFacts) {
    // The installed bundle's path is kept to build the expected link to its README.
    const std::filesystem::path bundle =
        installMainBundle("Copyright © 2025 the Quillary authors.");
    // showAbout works on a root that was never started.
    makeRoot().showAbout();
    const auto& about = *root->aboutCoordinator();
    QWidget* window = windowOf(about);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "About Quillary");
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // SetFixedSize makes the window take its layout's size and lets no one resize it.
    EXPECT_EQ(window->layout()->sizeConstraint(), QLayout::SetFixedSize);

    auto* view = qobject_cast<AboutWindowView*>(contentOf(about));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->nameLabel()->text(), "Quillary");
    // Version and build read from the installed bundle, shown as v<version> (<build>).
    EXPECT_EQ(view->versionLabel()->text(), "v1.2 (34)");
    EXPECT_EQ(view->copyrightLabel()->text(), "Copyright © 2025 the Quillary authors.");
    EXPECT_TRUE(view->copyrightLabel()->font().italic());
    EXPECT_EQ(view->creditLabel()->textFormat(), Qt::MarkdownText);
    // The link points at the README inside the bundle, as a file URL.
    const std::string readme = "file://" + (bundle / "Contents/Resources/README.md").string();
    EXPECT_EQ(view->creditLabel()->text().toStdString(),
              "Developed by [The Quillary authors (the Quillary project)](" + readme + ")");

    // Emitting linkActivated acts as a click on the link without needing the label's geometry; the
    // fake opener records the URL it is asked to open.
    Q_EMIT view->creditLabel()->linkActivated(QString::fromStdString(readme));
    EXPECT_EQ(fake.opener->opened, std::vector<std::string>{readme});
}

// --- the three windows ---------------------------------------------------------------------------

// Small and of a fixed size, each is a dialog, which tiling window managers float, and opens
// centred in the work area of the monitor under the pointer as the desktop tells it (the
// second here, which the toolkit does not know).
TEST_F(WindowsTest, EachWindowIsADialogCentredOnThePointersMonitor) {
    // The second work area spans x from 1000 to 2600 and y from 40 to 900, so its centre is (1000
    // + 800, 40 + 430) = (1800, 470).
    const platform::CGRect second{{1000, 40}, {1600, 860}};
    fake.events->setWorkAreas({{{0, 0}, {1000, 700}}, second});
    // The pointer at (1500, 300) lies in the second area, not the first, which ends at x 1000.
    fake.events->setLocation({1500, 300});
    // Untrusted, so the onboarding coordinator is child 0 of the root.
    fake.accessibility->setTrusted(false);
    makeRoot().start();
    root->showAbout();
    root->showSettings();
    settle();
    const std::pair<const char*, std::shared_ptr<CoordinatorProtocol>> windows[] = {
        {"onboarding", root->childCoordinators[0]},
        {"about", root->aboutCoordinator()},
        {"settings", root->settingsCoordinator()},
    };
    for (const auto& [name, coordinator] : windows) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(coordinator);
        QWidget* window = windowOf(*coordinator);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowType(), Qt::Dialog);
        const QRect frame = window->frameGeometry();
        // The one-pixel tolerance absorbs rounding when a window's width or height is odd.
        EXPECT_NEAR(frame.center().x(), 1800, 1) << frame.x() << "," << frame.y();
        EXPECT_NEAR(frame.center().y(), 470, 1) << frame.x() << "," << frame.y();
    }
}

// --- settings ------------------------------------------------------------------------------------

class SettingsWindowTest : public WindowsTest {
protected:
    // Each settings test starts with the settings window open on a new root; a failed assertion
    // here keeps gtest from running the test body.
    void SetUp() override {
        WindowsTest::SetUp();
        makeRoot().showSettings();
        settings = root->settingsCoordinator();
        view = qobject_cast<SettingsWindowView*>(contentOf(*settings));
        ASSERT_TRUE(view);
    }
    // view points into the window's widgets, so it is cleared with the coordinator before the base
    // fixture ends.
    void TearDown() override {
        // The coordinator holds the root, which goes with the test.
        settings.reset();
        view = nullptr;
        WindowsTest::TearDown();
    }
    // The recorder is the shortcut view's control, which the key helpers below drive.
    ShortcutRecorder& recorder() const { return *view->shortcutView()->control(); }
    // QTest sends the key event straight to the recorder, so it needs no keyboard focus.
    void press(Qt::Key qtKey, Qt::KeyboardModifiers held) {
        QTest::keyPress(&recorder(), qtKey, held);
    }
    void release(Qt::Key qtKey, Qt::KeyboardModifiers held) {
        QTest::keyRelease(&recorder(), qtKey, held);
    }
    // An empty optional means no shortcut is stored.
    std::optional<SelfCodable> stored() const {
        return defaults->getValue(preferences::activationShortcut());
    }

    std::shared_ptr<CoordinatorProtocol> settings;
    SettingsWindowView* view = nullptr;
};

TEST_F(SettingsWindowTest, ItsTabsTextsAndControls) {
    QWidget* window = windowOf(*settings);
    EXPECT_EQ(window->windowTitle(), "Settings");
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    ASSERT_EQ(view->tabs()->count(), 2);
    EXPECT_EQ(view->tabs()->tabText(0), "General");
    EXPECT_EQ(view->tabs()->tabText(1), "Updates");
    // The tab widget keeps a minimum width of at least 350 pixels.
    EXPECT_GE(view->tabs()->minimumWidth(), 350);

    QWidget* general = view->tabs()->widget(0);
    EXPECT_EQ(texts(general), (QStringList{"Activation Shortcut", "Launch at Login"}));
    EXPECT_EQ(recorder().text(), "Ctrl+Alt+Shift");
    EXPECT_EQ(view->hiddenAppsDisclosure()->text(), "Hidden Apps");
    // The hidden apps box starts collapsed; isVisibleTo judges it relative to the window even
    // before the window is shown.
    EXPECT_FALSE(view->hiddenAppsBox()->isVisibleTo(window));
    QWidget* updates = view->tabs()->widget(1);
    EXPECT_EQ(texts(updates), QStringList{"Release Channel"});
    EXPECT_EQ(view->automaticChecksSwitch()->text(), "Automatically Check for Updates");
    ASSERT_EQ(view->releaseChannelPicker()->count(), 2);
    EXPECT_EQ(view->releaseChannelPicker()->itemText(0), "Official Release");
    EXPECT_EQ(view->releaseChannelPicker()->itemText(1), "Beta");
    // With nothing stored, the picker starts on the official channel.
    EXPECT_EQ(view->releaseChannelPicker()->currentText(), "Official Release");
    EXPECT_EQ(view->checkNowButton()->text(), "Check Now");
}

TEST_F(SettingsWindowTest, RecordingAChordStoresItAtOnceAndTheNextChordUsesIt) {
    // A change of the model's shortcut shows in the control.
    static_cast<SettingsCoordinator&>(*settings).viewModel()->setShortcut(
        Shortcut::fromKeyEquivalent("⌘k"));
    // The Command modifier is named Meta in Qt's key names.
    EXPECT_EQ(recorder().text(), "Meta+K");

    // Clicking the recorder starts recording and shows the prompt in place of the shortcut.
    recorder().click();
    EXPECT_TRUE(view->isRecording());
    EXPECT_EQ(recorder().text(), "Type Shortcut");
    // Each press carries the modifiers already held, as a keyboard reports them: Control alone,
    // then Alt with Control, then Shift with both.
    press(Qt::Key_Control, Qt::NoModifier);
    press(Qt::Key_Alt, Qt::ControlModifier);
    press(Qt::Key_Shift, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder().text(), "Ctrl+Alt+Shift");
    // While it records, the chord typed elsewhere does not open the panel.
    pressChordElsewhere();
    EXPECT_FALSE(panelVisible());
    // Matching stays paused for as long as the recorder records, which keeps the chord from
    // opening the panel.
    EXPECT_TRUE(root->monitors().isShortcutMatchingPaused());

    // Releasing a modifier ends a chord of modifiers alone, which is then stored at once.
    release(Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(view->isRecording());
    const Shortcut chord = *Shortcut::fromKeyEquivalent("⌃⌥⇧");
    EXPECT_EQ(stored(), SelfCodable(chord));
    EXPECT_EQ(recorder().text(), "Ctrl+Alt+Shift");
    // Matching resumes with recording's end, so the next chord opens the panel.
    EXPECT_FALSE(root->monitors().isShortcutMatchingPaused());

    pressChordElsewhere();
    EXPECT_TRUE(panelVisible());
}

// post returns whether the event went on past the monitors; false means it was taken.
TEST_F(SettingsWindowTest, TheRecorderTakesTheKeysAsTheMonitorsNameThem) {
    // Shift before Alt: Qt would name the Alt key Meta here, the monitors name it Option.
    const auto post = [&](platform::KeyCode code, platform::ModifierFlags held) {
        return fake.events->post(
            Event{.type = EventType::flagsChanged, .keyCode = code, .modifierFlags = held},
            Target::thisApplication);
    };
    recorder().click();
    ASSERT_TRUE(view->isRecording());
    // Control, Shift, then Option, all taken by the recorder while it records.
    EXPECT_FALSE(post(key::control, flag::control));
    EXPECT_FALSE(post(key::shift, flag::control | flag::shift));
    EXPECT_FALSE(post(key::option, flag::control | flag::shift | flag::option))
        << "a recorded key goes no further";
    EXPECT_EQ(recorder().text(), "Ctrl+Alt+Shift");
    // Option released while Control and Shift are held ends the chord and recording.
    EXPECT_FALSE(post(key::option, flag::control | flag::shift));

    EXPECT_FALSE(view->isRecording());
    // The stored chord is the same whatever order the modifiers were pressed in.
    EXPECT_EQ(stored(), SelfCodable(*Shortcut::fromKeyEquivalent("⌃⌥⇧")));
    // Once it has recorded, the application's keys reach its windows again.
    EXPECT_TRUE(post(key::shift, flag::control));
}

TEST_F(SettingsWindowTest, EscapeKeepsAndDeleteClearsTheShortcut) {
    // The chord stored before this test is expected back after Escape.
    const Shortcut chord = *Shortcut::fromKeyEquivalent("⌃⌥⇧");
    // Escape hands back the old shortcut, which is stored again.
    recorder().click();
    // The store is emptied during recording, so Escape must write the old shortcut back to pass.
    defaults->setValue(std::optional<SelfCodable>(), preferences::activationShortcut());
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(view->isRecording());
    EXPECT_EQ(stored(), SelfCodable(chord));

    // A plain key is no shortcut here; Delete then clears it.
    recorder().click();
    // K without modifiers does not end recording.
    press(Qt::Key_K, Qt::NoModifier);
    EXPECT_TRUE(view->isRecording());
    // Backspace counts as Delete and clears the shortcut instead of recording one.
    press(Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_FALSE(view->isRecording());
    // Nothing is stored after the clear.
    EXPECT_FALSE(stored());
    EXPECT_EQ(recorder().text(), "Record Shortcut");
    // With no shortcut stored, the chord no longer opens the panel.
    pressChordElsewhere();
    EXPECT_FALSE(panelVisible());

    // A key with modifiers is recorded as typed.
    recorder().click();
    // Qt's Meta modifier becomes the Command flag; K is stored as key code 40 with characters "k".
    press(Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(stored(), SelfCodable(Shortcut(40, flag::control | flag::command, "k", "k")));
    // Meta is named before Ctrl in the shown text.
    EXPECT_EQ(recorder().text(), "Meta+Ctrl+K");
}

// The recorder names a key by what it types in the layout in use, and stores its place: on a
// German keyboard the key at the place of a US "Y" is "Z", and a key the layout does not name
// is named as on a US keyboard.
TEST_F(SettingsWindowTest, TheRecorderNamesKeysByTheKeyboardLayoutInUse) {
    // Codes 16, 6 and 27 get labels from the fake layout; code 40 gets none.
    fake.events->setKeyLabel(16, "z");
    fake.events->setKeyLabel(6, "y");
    fake.events->setKeyLabel(27, "\u00DF");
    // Each recording presses Control, then Option, then the key with both held, through the fake
    // monitors, as the desktop would report them.
    const auto record = [&](platform::KeyCode code, const char* typed) {
        recorder().click();
        EXPECT_TRUE(view->isRecording());
        const platform::ModifierFlags held = flag::control | flag::option;
        fake.events->post(Event{.type = EventType::flagsChanged, .keyCode = key::control,
                                .modifierFlags = flag::control},
                          Target::thisApplication);
        fake.events->post(
            Event{.type = EventType::flagsChanged, .keyCode = key::option, .modifierFlags = held},
            Target::thisApplication);
        fake.events->post(Event{.type = EventType::keyDown, .keyCode = code, .modifierFlags = held,
                                .characters = typed, .charactersIgnoringModifiers = typed},
                          Target::thisApplication);
        // The key-down with modifiers ends recording.
        EXPECT_FALSE(view->isRecording());
        return recorder().text().toStdString();
    };
    // Letters show in upper case, "z" as Z, while the label of code 27 shows as given.
    EXPECT_EQ(record(16, "z"), "Ctrl+Alt+Z");
    EXPECT_EQ(stored(), SelfCodable(Shortcut(16, flag::control | flag::option, "z", "z")));
    EXPECT_EQ(record(6, "y"), "Ctrl+Alt+Y");
    EXPECT_EQ(record(27, "\u00DF"), "Ctrl+Alt+\u00DF");
    EXPECT_EQ(record(40, "k"), "Ctrl+Alt+K");
}

// The identifiers and names sort in opposite orders, so the row order tells which one the list
// follows.
TEST_F(SettingsWindowTest, UnhideMovesTheApplicationBackAndTheRowGoes) {
    const auto hidden = launchApp(10, "com.example.zeta", "Alpha");
    launchApp(11, "com.example.beta", "Zulu");
    AppsMonitor& apps = *static_cast<SettingsCoordinator&>(*settings).appsMonitor();
    // Both running apps are moved to the hidden grouping before the preference lists them.
    apps.setGrouping("com.example.zeta", AppsMonitor::AppGrouping::hidden);
    apps.setGrouping("com.example.beta", AppsMonitor::AppGrouping::hidden);
    // A third identifier with no running app shows what happens to one that cannot be found.
    defaults->setValue(preferences::BundleIdentifiers{"com.example.zeta", "com.example.beta",
                                                      "com.example.missing"},
                       preferences::hiddenApps());
    settle();
    // Ordered by identifier, not by name; one that cannot be found is left out.
    EXPECT_EQ(view->hiddenAppRows(),
              (std::vector<std::string>{"com.example.beta", "com.example.zeta"}));
    // Expanding the disclosure makes the box, and the names in it, visible.
    view->hiddenAppsDisclosure()->click();
    EXPECT_TRUE(view->hiddenAppsBox()->isVisibleTo(windowOf(*settings)));
    EXPECT_TRUE(texts(view->hiddenAppsBox()).contains("Alpha"));

    ASSERT_TRUE(view->unhideButton("com.example.zeta"));
    // Unhiding one row returns its app to tracking and removes its identifier from the preference.
    view->unhideButton("com.example.zeta")->click();
    settle();
    EXPECT_EQ(view->hiddenAppRows(), std::vector<std::string>{"com.example.beta"});
    EXPECT_FALSE(view->unhideButton("com.example.zeta"));
    const auto& tracked = apps.runningApps().at(AppsMonitor::AppGrouping::track);
    // The unhidden app is again among the tracked running applications.
    EXPECT_NE(std::find(tracked.begin(), tracked.end(), hidden.application), tracked.end());
    // The missing identifier stays in the preference; only the unhidden one is removed.
    EXPECT_EQ(defaults->getValue(preferences::hiddenApps()),
              (preferences::BundleIdentifiers{"com.example.beta", "com.example.missing"}));
}

TEST_F(SettingsWindowTest, TheReleaseChannelPickerDrivesTheUpdatersChannels) {
    QComboBox* picker = view->releaseChannelPicker();
    picker->setCurrentIndex(1);
    // Qt emits activated only on user interaction, not on setCurrentIndex, so the test emits it
    // itself.
    Q_EMIT picker->activated(1);
    // Index 1, Beta, stores "staging" and allows that channel alone; index 0 stores "default" and
    // allows no extra channel.
    EXPECT_EQ(defaults->getValue(preferences::releaseChannel()), "staging");
    EXPECT_EQ(fake.updater->allowedChannels(), std::set<std::string>{"staging"});
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(defaults->getValue(preferences::releaseChannel()), "default");
    EXPECT_TRUE(fake.updater->allowedChannels().empty());

    // A change made elsewhere shows after the store's notice.
    defaults->setValue(std::string("staging"), preferences::releaseChannel());
    // The picker follows the store only after its change notice has been run.
    settle();
    EXPECT_EQ(picker->currentText(), "Beta");

    // The switch and the button act on the updater directly.
    view->automaticChecksSwitch()->click();
    EXPECT_TRUE(fake.updater->automaticallyChecksForUpdates());
    view->checkNowButton()->click();
    EXPECT_EQ(fake.updater->checkCount, 1);
}

// The preferences file deleted while the window is open (a reset): once the store has heard of
// it, the window shows what each setting reads then. This fixture's store runs no migration, so
// no shortcut is stored; the program's gives the chord back at once (DefaultsMigrationTest).
TEST_F(SettingsWindowTest, AfterThePreferencesFileIsDeletedItShowsWhatTheSettingsReadThen) {
    launchApp(10, "com.example.zeta", "Alpha");
    static_cast<SettingsCoordinator&>(*settings).viewModel()->setShortcut(
        Shortcut::fromKeyEquivalent("⌘k"));
    defaults->setValue(std::string("staging"), preferences::releaseChannel());
    defaults->setValue(preferences::BundleIdentifiers{"com.example.zeta"},
                       preferences::hiddenApps());
    settle();
    QComboBox* picker = view->releaseChannelPicker();
    ASSERT_EQ(recorder().text(), "Meta+K");
    ASSERT_EQ(picker->currentText(), "Beta");
    ASSERT_EQ(view->hiddenAppRows(), std::vector<std::string>{"com.example.zeta"});

    // Deleting the store's file resets every setting at once.
    std::filesystem::remove(defaults->userDefaults()->filePath());
    // The store hears of the deletion some time later, so each try settles the queues before
    // checking the picker, for up to 20 seconds.
    ASSERT_TRUE(platform::testing::pollUntil(
        [&] {
            settle();
            return picker->currentText() == "Official Release";
        },
        std::chrono::seconds(20)))
        << "the window did not hear of the change";
    // Nothing is stored and the hidden list is empty once the file is gone.
    EXPECT_FALSE(stored());
    EXPECT_EQ(recorder().text().toStdString(), "Record Shortcut");
    EXPECT_TRUE(view->hiddenAppRows().empty());
}

TEST_F(SettingsWindowTest, LaunchAtLoginIsDisabledWhileAChangeIsInFlight) {
    QCheckBox* toggle = view->launchAtLoginSwitch();
    EXPECT_FALSE(toggle->isChecked());
    // The fake login item registers within one settle, so the switch is on and enabled again.
    toggle->click();
    settle();
    EXPECT_EQ(fake.loginItem->registerCount, 1);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());

    // Unregistration stays pending until the fake completes it, and meanwhile the switch is
    // disabled.
    toggle->click();
    settle();
    EXPECT_EQ(fake.loginItem->pendingUnregistrations(), 1u);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());  // the desktop's status until it has answered
    // Completing it gives the desktop's answer, which enables the switch and clears it.
    fake.loginItem->completeUnregistration();
    settle();
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(SettingsWindowTest, ClosingTheWindowDropsTheCoordinator) {
    // Closing the window runs its end through queued work, so the queues are settled.
    quillary::testing::printedLines([&] {
        windowOf(*settings)->close();
        settle();
    });
    EXPECT_FALSE(root->settingsCoordinator());
    EXPECT_TRUE(root->childCoordinators.empty());
    // The fixture's own reference is dropped before reopening, so the only coordinator alive is
    // the new one.
    settings.reset();
    root->showSettings();
    EXPECT_TRUE(root->settingsCoordinator());
}

// A case of the suite run inside another test, so that one test sees what a case leaves
// behind for the next one in the same process.
class SettingsWindowCase final : public SettingsWindowTest {
public:
    // The body is empty, as another test drives the case through begin and end.
    void TestBody() override {}
    // begin and end make the protected SetUp and TearDown callable from outside the class.
    void begin() { SetUp(); }
    void end() { TearDown(); }
    using SettingsWindowTest::fake;
    using SettingsWindowTest::panelVisible;
    using SettingsWindowTest::pressChordElsewhere;
    using SettingsWindowTest::root;
};

// A case that ends with the settings window open and the panel following the pointer leaves
// nothing on its main queue once the queue has gone: the pointer moving far off the panel in
// the next case would end the panel's pointer check, whose end runs on that queue.
TEST(SettingsWindowCaseTest, ACaseLeavesNothingThatRunsOnItsMainQueueAfterIt) {
    // A weak pointer lets the test see whether the root outlives the case.
    std::weak_ptr<RootCoordinator> root;
    // The event monitors are kept past the case so the pointer can still move after it ends.
    std::shared_ptr<platform::FakeEventMonitors> events;
    auto first = std::make_unique<SettingsWindowCase>();
    first->begin();
    // The chord opens the panel, which then follows the pointer.
    first->pressChordElsewhere();
    EXPECT_TRUE(first->panelVisible());
    root = first->root;
    events = first->fake.events;
    first->end();
    first.reset();
    // Once the case is gone, so is its root.
    EXPECT_TRUE(root.expired());
    // Moving far off the panel would end the panel's pointer check if anything of the case had
    // survived.
    events->movePointer({5000, 5000});
}

// --- update alerts ---------------------------------------------------------------------------

TEST(UpdateAlertsTest, EachOutcomeHasItsTextsAndOnlyAClickOpensTheReleasePage) {
    using Kind = UpdateCheckResult::Kind;
    // The fake opener records every URL it is asked to open.
    auto opener = std::make_shared<platform::FakeOpener>();
    UpdateAlerts alerts("Quillary", opener);
    struct Case {
        UpdateCheckResult result;
        QString text;
        QString informative;
        QStringList buttons;
    };
    // The release gives the new version, its channel and the page a click opens.
    const Release release{"1.3", "staging", "https://example.org/1.3"};
    const std::vector<Case> cases = {
        {{Kind::upToDate, "1.0"},
         "You're up to date!",
         "Quillary 1.0 is currently the newest version available.",
         {"OK"}},
        {{Kind::updateAvailable, "1.0", release},
         "A new version of Quillary is available!",
         "Quillary 1.3 is now available; you have 1.0.",
         {"Open Release Page", "Later"}},
        {{Kind::noFeed, "1.0"},
         "Update checks are not set up",
         "No update feed is configured for this copy of Quillary.",
         {"OK"}},
        {{Kind::failed, "1.0", std::nullopt, "connection refused"},
         "Update Error!",
         "Quillary could not check for updates: connection refused",
         {"OK"}},
    };
    // Each result is reported in turn, and the box it shows is checked.
    for (const Case& c : cases) {
        alerts.report(c.result);
        QMessageBox* box = alerts.current();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), "Software Update");
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->informativeText(), c.informative);
        QStringList buttons;
        // remove('&') strips the mnemonic markers a style may add to button texts.
        for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
        // Both lists are sorted because the order of a message box's buttons depends on the style.
        buttons.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(buttons, expected);
    }
    // Showing the alerts opened nothing; a URL is opened only on a click.
    EXPECT_TRUE(opener->opened.empty());

    alerts.report(cases[1].result);
    for (QAbstractButton* button : alerts.current()->buttons()) {
        // Only the button named "Open Release Page" is clicked, which opens the release's URL.
        if (button->text() == "Open Release Page") button->click();
    }
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.org/1.3"});
}

}  // namespace
}  // namespace quillary::ui
