#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "Quillary/Preferences.h"
#include "UiFixture.h"

namespace quillary::ui {
namespace {

using platform::AXElementRef;
using platform::AXError;
using platform::AXObject;
using platform::FakeAXOperation;
using Lines = std::vector<std::string>;

class ListPanelTest : public testing::UiTest {
protected:
    AXElementRef addButton(const AXElementRef& window, const std::string& attribute, bool enabled,
                           platform::FakeAccessibility::ActionHandler press = {}) {
        AXElementRef button = fake.accessibility->addElement(viewerPid);
        fake.accessibility->setAttribute(button, "AXEnabled", AXObject{enabled});
        fake.accessibility->addAction(button, "AXPress", "press", std::move(press));
        fake.accessibility->setAttribute(window, attribute, AXObject{button});
        return button;
    }
    // The centre pixel of a widget as it draws itself, over nothing.
    static QColor centre(QWidget* widget) {
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    // The most opaque pixel of a row's title as the row draws it, over nothing.
    static int titleAlpha(ListRowView* row) {
        QImage image(row->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect title = row->titleLabel()->geometry();
        int strongest = 0;
        for (int y = title.top(); y <= title.bottom(); ++y) {
            for (int x = title.left(); x <= title.right(); ++x) {
                strongest = std::max(strongest, image.pixelColor(x, y).alpha());
            }
        }
        return strongest;
    }
    static void hover(ListRowView* row, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(row, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(row, &leave);
        }
    }
    static QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }
};

TEST_F(ListPanelTest, ThePanelIsAFloatingToolWindowThatTakesNoFocus) {
    makeRoot();
    QWidget* window = panel();
    EXPECT_EQ(window->windowTitle(), "Quillary");
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(window->isVisible());

    // Its size follows its content, and its transparency is the window's opacity.
    const QSize empty = window->frameGeometry().size();
    fake.accessibility->addWindow(viewerPid, "A rather long window title for the panel");
    fake.accessibility->addWindow(viewerPid, "Second");
    root->listWindowViewModel()->refresh();
    const platform::CGRect frame = root->mainWindowController()->window()->frame();
    EXPECT_NE(QSize(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)),
              empty);
    root->mainWindowController()->window()->setAlphaValue(0.25);
    EXPECT_NEAR(window->windowOpacity(), 0.25, 0.01);
    EXPECT_EQ(root->mainWindowController()->window()->alphaValue(), 0.25);
}

TEST_F(ListPanelTest, RowsShowMainMinimisedAndMissingButtons) {
    const AXElementRef main = fake.accessibility->addWindow(viewerPid, "Main");
    fake.accessibility->setAttribute(main, "AXMain", AXObject{true});
    addButton(main, "AXCloseButton", true);
    addButton(main, "AXMinimizeButton", false);
    const AXElementRef minimised = fake.accessibility->addWindow(viewerPid, "Minimised");
    fake.accessibility->setAttribute(minimised, "AXMinimized", AXObject{true}, true);
    fake.accessibility->addWindow(viewerPid, "Plain");
    makeRoot();
    showPanel();

    ListWindowView& list = view();
    ASSERT_EQ(list.rows().size(), 3);
    EXPECT_EQ(list.dividerCount(), 2);
    EXPECT_EQ(list.appMenuButton()->text(), "Finder");
    EXPECT_FALSE(list.emptyLabel());

    ListRowView* first = list.rows()[0];
    ListRowView* second = list.rows()[1];
    EXPECT_EQ(first->titleLabel()->text(), "Main");
    EXPECT_TRUE(first->titleLabel()->font().bold());
    EXPECT_FALSE(first->titleLabel()->font().italic());
    EXPECT_EQ(first->titleLabel()->font().pointSize(), 12);
    EXPECT_TRUE(second->titleLabel()->font().italic());
    EXPECT_FALSE(second->titleLabel()->font().bold());
    EXPECT_EQ(titleAlpha(first), 255);
    EXPECT_NEAR(titleAlpha(second), 128, 2);

    // Drawn: the enabled close button in full red, the disabled and missing ones dimmed.
    const QColor enabledRed = centre(first->closeButton());
    EXPECT_GT(enabledRed.red(), 200);
    EXPECT_EQ(enabledRed.alpha(), 255);
    EXPECT_NEAR(centre(first->minimizeButton()).alpha(), 51, 2);
    EXPECT_NEAR(centre(first->zoomButton()).alpha(), 51, 2);
    EXPECT_GT(centre(first->zoomButton()).green(), centre(first->zoomButton()).red());

    // The symbols show while the pointer is over the row.
    EXPECT_EQ(first->closeButton()->symbol(), "circle.fill");
    hover(first, true);
    EXPECT_TRUE(first->vm().showButtonIcons());
    EXPECT_EQ(first->closeButton()->symbol(), "x.circle.fill");
    EXPECT_EQ(first->minimizeButton()->symbol(), "minus.circle.fill");
    EXPECT_EQ(first->zoomButton()->symbol(), "viewfinder.circle.fill");
    EXPECT_EQ(second->closeButton()->symbol(), "circle.fill");
    // The cross is cut out of the disc: the centre shows through.
    EXPECT_LT(centre(first->closeButton()).alpha(), 128);
    hover(first, false);
    EXPECT_EQ(first->zoomButton()->symbol(), "circle.fill");
}

// The row under the pointer shows its symbols in the panel's first paint, before the pointer's
// arrival is heard; the arrival corrects a wrong guess, and a hide takes an unconfirmed one back.
TEST_F(ListPanelTest, TheRowUnderThePointerIsHoveredBeforeThePanelShows) {
    for (int i = 1; i <= 4; ++i) fake.accessibility->addWindow(viewerPid, "W" + std::to_string(i));
    makeRoot();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto showAt = [&](QPoint pointer) {
        fake.events->setLocation(
            {static_cast<double>(pointer.x()), static_cast<double>(pointer.y())});
        root->positionAtMouse();
        showPanel();
    };
    auto hovered = [&] {
        QList<ListRowView*> rows;
        for (ListRowView* row : view().rows()) {
            if (row->vm().showButtonIcons()) rows << row;
        }
        return rows;
    };
    auto rowAtCentre = [&]() -> ListRowView* {
        const QPoint centre(panel()->width() / 2, panel()->height() / 2);
        for (ListRowView* row : view().rows()) {
            if (QRect(row->mapTo(panel(), QPoint(0, 0)), row->size()).contains(centre)) return row;
        }
        return nullptr;
    };
    auto enterWindowAt = [&](ListRowView* row) {
        const QPointF at = row->mapTo(panel(), QPointF(2, 2));
        QEnterEvent enter(at, at, panel()->mapToGlobal(at));
        QApplication::sendEvent(panel(), &enter);
    };

    showAt(area.center());
    ListRowView* centre = rowAtCentre();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(hovered(), QList<ListRowView*>{centre});
    // The pointer seen where guessed: nothing changes.
    enterWindowAt(centre);
    EXPECT_EQ(hovered(), QList<ListRowView*>{centre});
    root->mainWindowController()->close();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(centre, &leave);

    // Seen over another row: the guess is taken back, and that row hears of the pointer.
    showAt(area.center());
    ListRowView* other = view().rows().front() == centre ? view().rows().back()
                                                         : view().rows().front();
    enterWindowAt(other);
    EXPECT_TRUE(hovered().isEmpty());
    root->mainWindowController()->close();

    // Never seen: hidden again without a hovered row.
    showAt(area.center());
    root->mainWindowController()->close();
    EXPECT_TRUE(hovered().isEmpty());

    // Moved to stay on the screen, the panel is no longer centred on the pointer: no guess.
    showAt(area.topLeft() + QPoint(2, 2));
    EXPECT_TRUE(hovered().isEmpty());
}

TEST_F(ListPanelTest, RowsFollowTheListWhileHiddenAndThePanelIsSizedBeforeItShows) {
    const AXElementRef first = fake.accessibility->addWindow(viewerPid, "First");
    fake.accessibility->addWindow(viewerPid, "Second");
    makeRoot();
    showPanel();
    const QList<ListRowView*> before = view().rows();
    ASSERT_EQ(before.size(), 2);
    hover(before[1], true);
    root->mainWindowController()->close();
    ASSERT_FALSE(panel()->isVisible());
    const QSize shownSize = panel()->size();

    // While hidden: a new window with a long title, and the first one retitled.
    fake.accessibility->addWindow(viewerPid, "A third window with a much longer title");
    fake.accessibility->setAttribute(first, "AXTitle", AXObject{"First, edited"});
    root->listWindowViewModel()->refresh();

    const QList<ListRowView*> rows = view().rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(view().dividerCount(), 2);
    EXPECT_NE(rows[0], before[0]);
    EXPECT_EQ(rows[0]->titleLabel()->text(), "First, edited");
    // The unchanged window keeps its row, its hover symbols hidden as a new row's.
    EXPECT_EQ(rows[1], before[1]);
    EXPECT_FALSE(rows[1]->vm().showButtonIcons());
    EXPECT_EQ(rows[1]->closeButton()->symbol(), "circle.fill");
    // Laid out and sized already, so that showing changes neither.
    const QSize hiddenSize = panel()->size();
    EXPECT_GT(hiddenSize.height(), shownSize.height());
    EXPECT_GT(hiddenSize.width(), shownSize.width());
    const QRect lastRow = rows[2]->geometry();
    EXPECT_GT(lastRow.top(), rows[1]->geometry().bottom());
    EXPECT_GE(rows[2]->titleLabel()->width(), rows[2]->titleLabel()->sizeHint().width());
    showPanel();
    EXPECT_EQ(panel()->size(), hiddenSize);
    EXPECT_EQ(rows[2]->geometry(), lastRow);

    // Fewer windows, the panel shown: the rows and dividers that are left over go, and the
    // kept row under the pointer keeps its hover symbols.
    hover(rows[1], true);
    fake.accessibility->destroyElement(first);
    root->listWindowViewModel()->refresh();
    ASSERT_EQ(view().rows().size(), 2);
    EXPECT_EQ(view().rows()[0], rows[1]);
    EXPECT_TRUE(rows[1]->vm().showButtonIcons());
    EXPECT_EQ(view().dividerCount(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view().findChildren<ListRowView*>().size(), 2);
    EXPECT_EQ(view().findChildren<QFrame*>("divider").size(), 1);
}

// However many windows and however long their titles, the panel stays within the work area of
// the pointer's monitor: titles end in "…" (the whole one as tooltip), and the rows scroll by
// the wheel and by the keys observed while it shows.
TEST_F(ListPanelTest, ThePanelKeepsWithinTheWorkAreaScrollingRowsAndShorteningTitles) {
    const std::string longTitle = "Report " + std::string(400, 'x') + " end";
    fake.accessibility->addWindow(viewerPid, longTitle);
    for (int i = 1; i < 200; ++i) fake.accessibility->addWindow(viewerPid, "W" + std::to_string(i));
    const QRect area(100, 80, 500, 320);
    fake.events->setWorkAreas({{{100, 80}, {500, 320}}, {{600, 0}, {700, 600}}});
    fake.events->setLocation({350, 240});
    makeRoot();
    const std::size_t keyMonitors =
        fake.events->installedCount(platform::EventMasks::keyDown, true);
    pressChordElsewhere();
    QApplication::processEvents();
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_TRUE(area.contains(panel()->frameGeometry()))
        << panel()->frameGeometry().x() << "," << panel()->frameGeometry().y() << " "
        << panel()->width() << "x" << panel()->height();
    ASSERT_EQ(view().rows().size(), 200);

    ListRowView* shortened = view().rows().front();
    EXPECT_EQ(shortened->titleLabel()->text().toStdString(), longTitle);
    EXPECT_LT(shortened->titleLabel()->width(), shortened->titleLabel()->sizeHint().width());
    EXPECT_EQ(shortened->titleLabel()->toolTip().toStdString(), longTitle);
    EXPECT_TRUE(view().rows()[1]->titleLabel()->toolTip().isEmpty());
    // Shortened, not cut: the row's buttons and the title's end stay inside the panel.
    EXPECT_LE(shortened->mapTo(panel(), shortened->rect().topRight()).x(), panel()->width());

    QScrollBar* bar = view().rowScroller()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // Keys typed in another application, as the desktop reports them.
    const auto key = [&](platform::KeyCode code, platform::ModifierFlags flags = 0) {
        fake.events->post(
            platform::Event{
                .type = platform::EventType::keyDown, .keyCode = code, .modifierFlags = flags},
            platform::FakeEventMonitors::Target::otherApplication);
    };
    namespace keys = platform::KeyCodes;
    key(keys::downArrow);
    const int row = bar->value();
    EXPECT_GE(row, view().rows()[1]->sizeHint().height());
    key(keys::pageDown);
    EXPECT_GT(bar->value(), row + bar->pageStep() / 2);
    key(keys::end);
    EXPECT_EQ(bar->value(), bar->maximum());
    key(keys::home, platform::ModifierFlag::control);  // someone else's shortcut
    EXPECT_EQ(bar->value(), bar->maximum());
    key(keys::home);
    EXPECT_EQ(bar->value(), 0);

    // The wheel, over the rows.
    QWidget* rows = view().rowScroller()->viewport();
    const QPointF at(rows->width() / 2.0, rows->height() / 2.0);
    QWheelEvent wheel(at, rows->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rows, &wheel);
    EXPECT_GT(bar->value(), 0);

    // Hidden, it hears no key; shown again, it starts at the top.
    root->mainWindowController()->close();
    EXPECT_EQ(fake.events->installedCount(platform::EventMasks::keyDown, true), keyMonitors);
    pressChordElsewhere();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);

    // On the other monitor it keeps within that one's room.
    root->mainWindowController()->close();
    fake.events->setLocation({1250, 550});
    pressChordElsewhere();
    QApplication::processEvents();
    EXPECT_TRUE(QRect(600, 0, 700, 600).contains(panel()->frameGeometry()));
    EXPECT_GT(panel()->height(), area.height());
}

// The application button's label stands clear of its drop-down arrow, at any scale.
TEST_F(ListPanelTest, TheApplicationButtonsLabelKeepsClearOfItsArrow) {
    launchApp(10, "com.example.long", "Wide Application Name WWW");
    makeRoot();
    root->listWindowViewModel()->selectApp(
        std::get<ListWindowViewModel::Windows>(root->listWindowViewModel()->state())
            .apps.at(AppsMonitor::AppGrouping::track)
            .back());
    showPanel();
    QToolButton* button = view().appMenuButton();
    ASSERT_EQ(button->text(), "Wide Application Name WWW");
    ASSERT_EQ(button->size(), button->sizeHint());
    // Drawn with the label, then without it: what differs is the label, and the dark pixels
    // left inside the frame are the arrow.
    const auto draw = [&](qreal scale) {
        QImage image(button->size() * scale, QImage::Format_ARGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const QString text = button->text();
        const QImage labelled = draw(scale);
        // Its size stays while no event is handled.
        button->setText(QString());
        const QImage bare = draw(scale);
        button->setText(text);
        const int inset = static_cast<int>(4 * scale);
        int labelRight = -1, arrowLeft = bare.width();
        for (int y = inset; y < bare.height() - inset; ++y) {
            for (int x = inset; x < bare.width() - inset; ++x) {
                if (labelled.pixel(x, y) != bare.pixel(x, y)) labelRight = std::max(labelRight, x);
                if (qGray(bare.pixel(x, y)) < 128) arrowLeft = std::min(arrowLeft, x);
            }
        }
        ASSERT_GE(labelRight, 0) << "no label drawn";
        ASSERT_LT(arrowLeft, bare.width()) << "no arrow drawn";
        // With room between them, not one pixel.
        EXPECT_LT(labelRight + 3 * scale, arrowLeft) << labelRight << " " << arrowLeft;
    }
}

TEST_F(ListPanelTest, WithoutWindowsTheEmptyTextNamesTheApplication) {
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    EXPECT_TRUE(list.rows().isEmpty());
    ASSERT_TRUE(list.emptyLabel());
    EXPECT_EQ(list.emptyLabel()->text(), "Finder currently has no open windows.");
    EXPECT_GE(list.emptyLabel()->width(), 250);
    EXPECT_TRUE(list.appMenuButton()->isVisible());
    EXPECT_FALSE(panel()->grab().isNull());
}

TEST_F(ListPanelTest, WithNothingSelectedThePanelSaysSoWithoutNamingAnyone) {
    makeRoot();
    fake.terminate(viewerPid);  // no file manager, and nothing else in the menu
    showPanel();
    ASSERT_FALSE(root->listWindowViewModel()->app());
    ListWindowView& list = view();
    EXPECT_EQ(list.appMenuButton()->text(), "Applications");
    ASSERT_TRUE(list.emptyLabel());
    EXPECT_EQ(list.emptyLabel()->text(), "No application is selected.");
}

// The panel's view holds the list model: nothing the model holds may hold the panel back, or
// dropping the root would leave the panel and its models alive. Once with the file viewer
// selected and observed, once after it ended and left nothing selected.
TEST_F(ListPanelTest, DroppingTheRootReleasesThePanelAndItsModels) {
    for (bool viewerEnds : {false, true}) {
        SCOPED_TRACE(viewerEnds ? "after the file viewer ended" : "with the file viewer");
        makeRoot();
        if (viewerEnds) fake.terminate(viewerPid);
        showPanel();
        ASSERT_EQ(root->listWindowViewModel()->app().has_value(), !viewerEnds);
        const std::weak_ptr<RootCoordinator> weakRoot = root;
        const std::weak_ptr<ListWindowViewModel> model = root->listWindowViewModel();
        const std::weak_ptr<Window> window = root->mainWindowController()->window();
        const QPointer<QWidget> widget = panel();

        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pumpRunLoop();
        EXPECT_TRUE(weakRoot.expired());
        EXPECT_TRUE(model.expired());
        EXPECT_TRUE(window.expired());
        EXPECT_TRUE(widget.isNull());
    }
}

TEST_F(ListPanelTest, WithoutPermissionThePanelAsksForIt) {
    fake.accessibility->setTrusted(false);
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    ASSERT_TRUE(list.permissionView());
    EXPECT_FALSE(list.appMenuButton()->isVisible());
    PermissionRequestView& permission = *list.permissionView();
    EXPECT_EQ(permission.sealSymbol(), "xmark.seal.fill");
    EXPECT_TRUE(permission.permissionButton()->isEnabled());
    EXPECT_FALSE(permission.relaunchButton()->isEnabled());
    EXPECT_FALSE(panel()->grab().isNull());

    // Granted meanwhile: the request finds it at once, and the relaunch becomes possible.
    fake.accessibility->setTrusted(true);
    QTest::mouseClick(permission.permissionButton(), Qt::LeftButton);
    EXPECT_EQ(fake.accessibility->promptCount(), 0);  // trusted: the desktop prompts for nothing
    EXPECT_EQ(permission.sealSymbol(), "checkmark.seal.fill");
    EXPECT_TRUE(permission.relaunchButton()->isEnabled());

    // The test program lies in no bundle with a helper beside it: the relaunch cannot start,
    // the application stays, and the user is told why.
    QTest::mouseClick(permission.relaunchButton(), Qt::LeftButton);
    EXPECT_EQ(ui->terminateCount, 0);
    ASSERT_TRUE(ui->relaunchFailure());
    EXPECT_TRUE(ui->relaunchFailure()->isVisible());
    EXPECT_TRUE(
        ui->relaunchFailure()->informativeText().startsWith("Failed to launch restart helper: "));
}

TEST_F(ListPanelTest, AnotherFailureShowsItsText) {
    fake.accessibility->injectError(FakeAXOperation::copyAttributeValue, AXError::cannotComplete,
                                    viewerElement, "AXWindows");
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    ASSERT_TRUE(list.errorLabel());
    EXPECT_EQ(list.errorLabel()->text().toStdString(),
              "The operation couldn\u2019t be completed. (Quillary.InteractionController.Error "
              "error 0.)");
    EXPECT_FALSE(list.appMenuButton()->isVisible());

    // The next refresh that succeeds brings the list back.
    fake.accessibility->clearInjections();
    root->listWindowViewModel()->refresh();
    EXPECT_FALSE(list.errorLabel());
    EXPECT_TRUE(list.emptyLabel());
}

TEST_F(ListPanelTest, ClickingARowBringsItsApplicationForwardThenRaisesIt) {
    fake.accessibility->addWindow(viewerPid, "Documents");
    makeRoot();
    showPanel();
    ListRowView* row = view().rows().at(0);
    fake.accessibility->clearCalls();
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->titleLabel()->geometry().center());
    EXPECT_EQ(actions(), (Lines{"set AXFrontmost", "perform AXRaise"}));
    EXPECT_EQ(fake.accessibility->attributeValue(viewerElement, "AXFrontmost"), AXObject{true});
}

TEST_F(ListPanelTest, RowButtonsActThroughAccessibilityAndRefresh) {
    const AXElementRef closing = fake.accessibility->addWindow(viewerPid, "Closing");
    addButton(closing, "AXCloseButton", true, [this, closing] {
        fake.accessibility->destroyElement(closing);
        return AXError{AXError::success};
    });
    const AXElementRef other = fake.accessibility->addWindow(viewerPid, "Other");
    addButton(other, "AXZoomButton", true);
    makeRoot();
    showPanel();
    ASSERT_EQ(view().rows().size(), 2);

    // Close: the window goes, and the list with it.
    fake.accessibility->clearCalls();
    QTest::mouseClick(view().rows()[0]->closeButton(), Qt::LeftButton);
    EXPECT_EQ(actions(), Lines{"perform AXPress"});
    ASSERT_EQ(view().rows().size(), 1);
    EXPECT_EQ(view().rows()[0]->titleLabel()->text(), "Other");

    // Minimise: the rebuilt row shows it minimised.
    QTest::mouseClick(view().rows()[0]->minimizeButton(), Qt::LeftButton);
    EXPECT_EQ(fake.accessibility->attributeValue(other, "AXMinimized"), AXObject{true});
    EXPECT_TRUE(view().rows()[0]->titleLabel()->font().italic());

    // Zoom presses the zoom button.
    fake.accessibility->clearCalls();
    QTest::mouseClick(view().rows()[0]->zoomButton(), Qt::LeftButton);
    EXPECT_EQ(actions(), Lines{"perform AXPress"});
    EXPECT_EQ(view().rows().size(), 1);
}

TEST_F(ListPanelTest, TheApplicationMenuSelectsAndRegroups) {
    auto zoo = launchApp(10, "com.example.zoo", "Zoo");
    fake.accessibility->addWindow(10, "Cage");
    launchApp(11, "com.example.apple", "apple");
    makeRoot();
    showPanel();
    ListWindowView& list = view();
    AppMenu* menu = list.appMenu();

    menu->popup(list.appMenuButton()->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(menuTexts(menu), (QStringList{"-", "Finder", "Zoo", "apple"}));
    QAction* zooEntry = menu->actions()[2];
    QMenu* submenu = QMenu::menuInAction(zooEntry);
    ASSERT_TRUE(submenu);
    EXPECT_EQ(menuTexts(submenu), (QStringList{"Favorite", "Hide"}));
    EXPECT_FALSE(zooEntry->icon().isNull());

    // Clicking the entry itself selects the application and closes the menu.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(zooEntry).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(list.appMenuButton()->text(), "Zoo");
    ASSERT_EQ(list.rows().size(), 1);
    EXPECT_EQ(list.rows()[0]->titleLabel()->text(), "Cage");

    // "Favorite" moves it before the divider, where it offers only "Unfavorite".
    menu->popup(QPoint(0, 0));
    QMenu::menuInAction(menu->actions()[2])->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(defaults->getValue(preferences::favoriteApps()),
              preferences::BundleIdentifiers{"com.example.zoo"});
    menu->popup(QPoint(0, 0));
    EXPECT_EQ(menuTexts(menu), (QStringList{"Zoo", "-", "Finder", "apple"}));
    EXPECT_EQ(menuTexts(QMenu::menuInAction(menu->actions()[0])), QStringList{"Unfavorite"});

    // Return on an entry selects it too.
    menu->setActiveAction(menu->actions()[2]);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(list.appMenuButton()->text(), "Finder");

    // "Hide" takes the application out of the menu; the selection stays.
    menu->popup(QPoint(0, 0));
    QMenu::menuInAction(menu->actions()[3])->actions()[1]->trigger();  // apple: Hide
    menu->close();
    menu->popup(QPoint(0, 0));
    EXPECT_EQ(menuTexts(menu), (QStringList{"Zoo", "-", "Finder"}));
    menu->close();
    EXPECT_EQ(list.appMenuButton()->text(), "Finder");
    (void)zoo;
}

}  // namespace
}  // namespace quillary::ui
