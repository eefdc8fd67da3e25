/*
 * Tests of an Alert as a value and of the dialog that makeNSAlert builds from it. Actions and
 * suppression options compare by a per-construction identity as well as their fields, so Alerts
 * work as hash keys. Dialogs get one button per action; Return, Escape, clicks and the "\r" key
 * equivalent drive them, and the accessory widget is lent to each dialog and returned when the
 * last one goes.
 */
#include "CorvaloUI/Alert.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <unordered_set>

namespace {

using corvalo::Alert;
using corvalo::CustomAlert;

TEST(AlertTest, ValuesCompareByTheirFieldsAndIdentities) {
    Alert::Action ok("OK", true, [] {});
    Alert::Action otherOk("OK", true, [] {});
    // Equal fields are not enough: only copies of one constructed action compare equal.
    EXPECT_NE(ok, otherOk);  // each action draws its own identity
    Alert::Action copy = ok;
    EXPECT_EQ(copy, ok);
    // with() gives a changed copy, which keeps the identity yet differs by title.
    EXPECT_NE(ok.with([](Alert::Action& a) { a.title = "Fine"; }), ok);

    Alert::SuppressionButtonOption first([](Alert::CheckState) {});
    Alert::SuppressionButtonOption second([](Alert::CheckState) {});
    EXPECT_NE(first, second);
    EXPECT_EQ(first, Alert::SuppressionButtonOption(first));
    EXPECT_EQ(Alert::SuppressionButtonOption::none(), Alert::SuppressionButtonOption::none());
    EXPECT_NE(first, Alert::SuppressionButtonOption::none());

    Alert alert("Title", "Message", {ok});
    Alert same = alert;
    EXPECT_EQ(alert, same);
    EXPECT_EQ(std::hash<Alert>{}(alert), std::hash<Alert>{}(same));
    EXPECT_NE(alert, same.with([](Alert& a) { a.severity = Alert::Style::critical; }));
    EXPECT_NE(alert, same.with([&](Alert& a) { a.suppressionButtonOption = first; }));
    std::unordered_set<Alert::Action> set{ok, copy, otherOk};
    // ok and copy are one element; otherOk is the second.
    EXPECT_EQ(set.size(), 2u);
}

TEST(AlertTest, TheDialogHasOneButtonPerActionEachRunningItsOwnClosure) {
    std::vector<std::string> ran;
    Alert alert("Delete?", "It cannot be undone.",
                {Alert::Action("Same", false, [&] { ran.push_back("first"); }),
                 Alert::Action("Same", false, [&] { ran.push_back("second"); })});
    auto dialog = alert.makeNSAlert();
    EXPECT_EQ(dialog->messageText(), "Delete?");
    EXPECT_EQ(dialog->informativeText(), "It cannot be undone.");
    ASSERT_EQ(dialog->buttons().size(), 2u);
    dialog->show();
    dialog->buttons()[1]->click();
    dialog->buttons()[0]->click();
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
    // Clicking the second button first shows that each button runs its own closure in click order.
    EXPECT_TRUE(dialog->isVisible());  // pressing does not end the dialog

    // A button that other code adds has no action and does nothing.
    QPushButton* extra = dialog->addButton("Extra");
    extra->click();
    EXPECT_EQ(ran.size(), 2u);

    EXPECT_TRUE(Alert("Empty", "", {}).makeNSAlert()->buttons().empty());
}

TEST(AlertTest, OnlyDefaultActionsAnswerReturn) {
    int pressed = 0;
    auto none = Alert("None", "", {Alert::Action("A", false, [&] { ++pressed; })}).makeNSAlert();
    none->show();
    // With no default action, Return presses nothing, and the button's key equivalent is empty.
    QTest::keyClick(none.get(), Qt::Key_Return);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(CustomAlert::keyEquivalent(none->buttons()[0]), "");

    std::vector<int> which;
    auto two = Alert("Two", "",
                     {Alert::Action("A", true, [&] { which.push_back(1); }),
                      Alert::Action("B", true, [&] { which.push_back(2); })})
                   .makeNSAlert();
    EXPECT_EQ(CustomAlert::keyEquivalent(two->buttons()[0]), "\r");
    EXPECT_EQ(CustomAlert::keyEquivalent(two->buttons()[1]), "\r");
    two->show();
    // Both buttons answer Return, yet one key press runs only the first.
    QTest::keyClick(two.get(), Qt::Key_Return);
    EXPECT_EQ(which, std::vector<int>{1});
}

TEST(AlertTest, EscapeEndsAModalAlertThatNoButtonEnds) {
    int pressed = 0;
    auto dialog =
        Alert("Stuck?", "", {Alert::Action("Keep", true, [&] { ++pressed; })}).makeNSAlert();
    // The zero-delay timer fires inside exec's event loop, so the key press reaches a dialog that
    // is running modally.
    QTimer::singleShot(0, dialog.get(), [&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_EQ(pressed, 0);

    // Closing the window also ends exec as Rejected.
    QTimer::singleShot(0, dialog.get(), [&] { dialog->close(); });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
}

TEST(AlertTest, TheAccessoryWidgetIsLentToTheDialogAndComesBack) {
    QWidget owner;
    auto* field = new QWidget(&owner);
    field->setGeometry(5, 6, 70, 20);
    Alert alert("With field", "", {});
    alert.accessoryView = field;
    const Alert before = alert;
    const std::size_t hash = std::hash<Alert>{}(alert);

    // Each dialog made from the same alert takes the widget while it lives; after both rounds it
    // is back with its owner, with its geometry and visibility as before.
    for (int round = 0; round < 2; ++round) {  // a second dialog of the same alert has it too
        auto dialog = alert.makeNSAlert();
        EXPECT_EQ(field->window(), dialog.get()) << round;
        dialog->show();
        EXPECT_TRUE(field->isVisible());
    }
    ASSERT_FALSE(alert.accessoryView.isNull());
    EXPECT_EQ(field->parentWidget(), &owner);
    EXPECT_EQ(field->geometry(), QRect(5, 6, 70, 20));
    EXPECT_FALSE(field->isHidden());
    // Lending the widget leaves the alert equal to, and hashing as, its copy made before.
    EXPECT_EQ(alert, before);
    EXPECT_EQ(std::hash<Alert>{}(alert), hash);

    // Two dialogs at once: the later one takes it, and it goes home once both are gone.
    auto first = alert.makeNSAlert();
    auto second = alert.makeNSAlert();
    EXPECT_EQ(field->window(), second.get());
    first.reset();
    // Destroying the earlier dialog does not take the widget from the later one.
    EXPECT_EQ(field->window(), second.get());
    second.reset();
    EXPECT_EQ(field->parentWidget(), &owner);

    // A widget of its own (here on the stack) is given back, never deleted.
    QLabel onStack("Details");
    {
        Alert withLabel("With label", "", {});
        withLabel.accessoryView = &onStack;
        auto dialog = withLabel.makeNSAlert();
        EXPECT_EQ(onStack.window(), dialog.get());
    }
    EXPECT_EQ(onStack.parentWidget(), nullptr);
    EXPECT_TRUE(onStack.isHidden());  // a window of its own again, as before: not shown
}

// Same title and size, so the two pictures can only differ by the default button's drawing.
TEST(AlertTest, ButtonsThatAnswerReturnAreDrawnAsDefaultButtons) {
    auto dialog = Alert("Delete?", "",
                        {Alert::Action("Delete", true, [] {}), Alert::Action("Delete", false, [] {})})
                      .makeNSAlert();
    dialog->show();
    QPushButton* answering = dialog->buttons()[0];
    QPushButton* plain = dialog->buttons()[1];
    ASSERT_EQ(answering->size(), plain->size());
    const QImage asDefault = answering->grab().toImage();
    EXPECT_NE(asDefault, plain->grab().toImage());

    // Clearing the key equivalent makes the button draw as plain, and setting "\r" on the plain
    // one makes it draw exactly as the default did.
    CustomAlert::setKeyEquivalent(answering, "");
    EXPECT_EQ(answering->grab().toImage(), plain->grab().toImage());
    CustomAlert::setKeyEquivalent(plain, "\r");
    EXPECT_EQ(plain->grab().toImage(), asDefault);
}

}  // namespace
