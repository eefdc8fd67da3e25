#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <platform/values/UUID.h>

#include "Corvalo/Withable.h"

namespace corvalo {

class CustomAlert;

// An alert described as a plain value: texts, icon, style, an optional accessory widget, a
// suppression option and one button per action, in order. makeNSAlert() builds the dialog;
// presenting it, and ending it after a button press, is the caller's business.
struct Alert : Withable<Alert> {
    enum class Style { warning, informational, critical };

    // The state a suppression checkbox reports.
    enum class CheckState { off, on, mixed };

    // One button: its title, whether it answers Return, and what pressing it runs (on the main
    // thread). Equal when title, isDefault and identity are; the closure is not compared.
    class Action : public Withable<Action> {
    public:
        Action(std::string title, bool isDefault, std::function<void()> action)
            : title(std::move(title)), isDefault(isDefault), action_(std::move(action)) {}

        std::string title;
        bool isDefault;

        const std::function<void()>& action() const { return action_; }
        // Drawn at creation: actions with equal titles stay apart.
        const platform::UUID& actionID() const { return actionID_; }

        friend bool operator==(const Action& a, const Action& b) {
            return a.title == b.title && a.actionID_ == b.actionID_ && a.isDefault == b.isDefault;
        }

    private:
        std::function<void()> action_;
        platform::UUID actionID_;
    };

    // Whether a suppression checkbox is wanted (a handler for its state), carried with the
    // alert. Options without a handler are all equal; options with one are equal by identity.
    class SuppressionButtonOption : public Withable<SuppressionButtonOption> {
    public:
        explicit SuppressionButtonOption(std::function<void(CheckState)> onSubmit)
            : onSubmit_(std::move(onSubmit)) {}
        // The shared option without a handler.
        static const SuppressionButtonOption& none();

        const std::optional<std::function<void(CheckState)>>& onSubmit() const { return onSubmit_; }
        const platform::UUID& id() const { return id_; }

        friend bool operator==(const SuppressionButtonOption& a, const SuppressionButtonOption& b) {
            if (!a.onSubmit_ || !b.onSubmit_) return !a.onSubmit_ && !b.onSubmit_;
            return a.id_ == b.id_;
        }

    private:
        SuppressionButtonOption() = default;
        std::optional<std::function<void(CheckState)>> onSubmit_;
        platform::UUID id_;
    };

    Alert(std::string title, std::string message, std::vector<Action> actions)
        : title(std::move(title)), message(std::move(message)), actions(std::move(actions)) {}

    std::string title;
    std::string message;
    std::optional<QIcon> icon;
    SuppressionButtonOption suppressionButtonOption = SuppressionButtonOption::none();
    QPointer<QWidget> accessoryView;
    std::optional<Style> severity;
    std::vector<Action> actions;

    // The dialog, built on the main thread: the texts, the style or icon, the accessory widget
    // and one button per action, whose press runs the action's closure and leaves the dialog
    // open. Only default actions answer Return. Escape and the window's close button reject
    // the dialog (a modal run then ends with QDialog::Rejected), whatever the actions are.
    std::unique_ptr<CustomAlert> makeNSAlert() const;

    friend bool operator==(const Alert& a, const Alert& b);
};

// The dialog an Alert builds. Every button added through addButton() runs the action stored
// for it when pressed; one without an action does nothing. Return runs the first enabled button
// whose key equivalent is Return, wherever the focus is, and those buttons are drawn as default
// buttons; Space presses the focused button, Escape rejects.
//
// It is a dialog window of a fixed size, titled with its message text, transient for its parent
// window or else for the application's active window, over which it is centred; without either
// it is centred on the screen under the pointer. Shown, it keeps inside the available area of
// that screen, the window manager's frame included: the texts wrap at word boundaries, or
// anywhere in a word too long for a line, each paragraph in its own direction; buttons that do
// not fit in a row go on to the rows below, a title too long for a row is shortened with the
// whole title as its tooltip; and the texts, an accessory widget or the rows of buttons scroll
// where the screen is too small for them.
//
// The accessory widget is lent, not given: when the dialog goes, or another widget takes its
// place, the widget returns to the parent (and place and visibility) it had before; another
// dialog that takes it from this one returns it there too.
class CustomAlert final : public QDialog {
public:
    CustomAlert();
    ~CustomAlert() override;

    void setMessageText(const QString& text);
    void setInformativeText(const QString& text);
    void setAlertStyle(Alert::Style style);
    void setIcon(const QIcon& icon);
    void setAccessoryView(QWidget* view);

    QPushButton* addButton(const QString& title);
    // The key a button answers: "\r" for Return, empty for none.
    static QString keyEquivalent(const QPushButton* button);
    static void setKeyEquivalent(QPushButton* button, const QString& key);

    std::map<QPushButton*, Alert::Action>& actions() { return actions_; }
    void runAction(QPushButton* button);

    QString messageText() const;
    QString informativeText() const;
    std::vector<QPushButton*> buttons() const { return buttons_; }

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Parts;
    struct Loan;

    // The window it belongs to: its parent's, or else the application's active one.
    QWidget* owner() const;
    // Sizes its parts for the screen it will show on.
    void fitTo(const QScreen* screen);
    // The room the window manager's frame takes around it, across and down.
    QSize frameRoom() const;
    void giveBackAccessory();

    std::unique_ptr<Parts> parts_;
    std::unique_ptr<Loan> loan_;
    std::vector<QPushButton*> buttons_;
    std::map<QPushButton*, Alert::Action> actions_;
};

}  // namespace corvalo

template <>
struct std::hash<corvalo::Alert::Action> {
    std::size_t operator()(const corvalo::Alert::Action& action) const noexcept;
};
template <>
struct std::hash<corvalo::Alert::SuppressionButtonOption> {
    std::size_t operator()(const corvalo::Alert::SuppressionButtonOption& option) const noexcept;
};
template <>
struct std::hash<corvalo::Alert> {
    std::size_t operator()(const corvalo::Alert& alert) const noexcept;
};
