#include "CorvaloUI/Alert.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "AlertParts.h"

#include "Corvalo/HashCombine.h"

namespace corvalo {

namespace {
constexpr const char* kKeyEquivalentProperty = "keyEquivalent";
}

const Alert::SuppressionButtonOption& Alert::SuppressionButtonOption::none() {
    static const SuppressionButtonOption shared;
    return shared;
}

bool operator==(const Alert& a, const Alert& b) {
    auto sameIcon = [](const std::optional<QIcon>& x, const std::optional<QIcon>& y) {
        return x.has_value() == y.has_value() && (!x || x->cacheKey() == y->cacheKey());
    };
    return a.title == b.title && a.message == b.message && sameIcon(a.icon, b.icon) &&
           a.suppressionButtonOption == b.suppressionButtonOption &&
           a.accessoryView.data() == b.accessoryView.data() && a.severity == b.severity &&
           a.actions == b.actions;
}

// The dialog's fixed parts: icon on the leading side; message, informative text, accessory
// widget and the buttons in a column, the buttons in rows at the bottom on the trailing side.
// The texts, the accessory widget and the buttons each scroll when the screen has no room for
// them.
class CustomAlert::Parts {
public:
    explicit Parts(QDialog& dialog) {
        auto* columns = new QHBoxLayout(&dialog);
        // The dialog takes the size of its content and no other.
        columns->setSizeConstraint(QLayout::SetFixedSize);
        columns->addWidget(icon, 0, Qt::AlignTop);
        columns->addLayout(column, 1);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        // On the leading side at the width it is given: a column widened by the buttons or the
        // accessory widget would otherwise stretch the texts past it.
        column->addWidget(texts, 0, Qt::AlignLeading);
        auto* holder = new QWidget;
        accessory->setContentsMargins(0, 0, 0, 0);
        holder->setLayout(accessory);
        accessoryArea->setWidget(holder);
        holder->setAutoFillBackground(false);
        accessoryArea->hide();
        column->addWidget(accessoryArea);
        buttonArea->setWidget(buttons);
        buttons->setAutoFillBackground(false);
        // The buttons take the focus, and scroll into view with it; the area itself does not.
        buttonArea->setFocusPolicy(Qt::NoFocus);
        buttonArea->hide();
        column->addWidget(buttonArea);
        icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    }

    QLabel* icon = new QLabel;
    QVBoxLayout* column = new QVBoxLayout;
    alert::WrappingText* message = new alert::WrappingText;
    alert::WrappingText* informative = new alert::WrappingText;
    alert::TextColumn* texts = new alert::TextColumn(message, informative);
    QVBoxLayout* accessory = new QVBoxLayout;
    alert::Scroller* accessoryArea = new alert::Scroller;
    alert::ButtonRows* buttons = new alert::ButtonRows;
    alert::Scroller* buttonArea = new alert::Scroller;
};

// The accessory widget while the dialog holds it, with where it came from.
struct CustomAlert::Loan {
    QPointer<QWidget> view;
    QPointer<QWidget> home;
    Qt::WindowFlags flags;
    QRect geometry;
    bool hidden = true;
};

CustomAlert::CustomAlert() : parts_(std::make_unique<Parts>(*this)) {
    // A dialog: a title and a close button, nothing to minimise, maximise or resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
}

CustomAlert::~CustomAlert() { giveBackAccessory(); }

void CustomAlert::setMessageText(const QString& text) {
    parts_->message->setText(text);
    setWindowTitle(text);
}
void CustomAlert::setInformativeText(const QString& text) { parts_->informative->setText(text); }
QString CustomAlert::messageText() const { return parts_->message->text(); }
QString CustomAlert::informativeText() const { return parts_->informative->text(); }

void CustomAlert::setAlertStyle(Alert::Style style) {
    QStyle::StandardPixmap pixmap = style == Alert::Style::critical ? QStyle::SP_MessageBoxCritical
                                    : style == Alert::Style::informational
                                        ? QStyle::SP_MessageBoxInformation
                                        : QStyle::SP_MessageBoxWarning;
    parts_->icon->setPixmap(this->style()->standardIcon(pixmap).pixmap(48, 48));
}

void CustomAlert::setIcon(const QIcon& icon) { parts_->icon->setPixmap(icon.pixmap(48, 48)); }

void CustomAlert::setAccessoryView(QWidget* view) {
    if (loan_ && loan_->view == view) return;
    giveBackAccessory();
    if (!view) return;
    auto loan = std::make_unique<Loan>(
        Loan{view, view->parentWidget(), view->windowFlags(), view->geometry(), view->isHidden()});
    // Taken from another alert: it goes back where that one would have put it.
    if (auto* lender = dynamic_cast<CustomAlert*>(view->window()); lender && lender != this) {
        if (lender->loan_ && lender->loan_->view == view) loan = std::move(lender->loan_);
    }
    loan_ = std::move(loan);
    parts_->accessory->addWidget(view);
    view->show();
    parts_->accessoryArea->show();
}

void CustomAlert::giveBackAccessory() {
    std::unique_ptr<Loan> loan = std::move(loan_);
    if (!loan || !loan->view || loan->view->window() != this) return;
    QWidget* view = loan->view;
    parts_->accessory->removeWidget(view);
    parts_->accessoryArea->hide();
    view->setParent(loan->home, loan->flags);
    view->setGeometry(loan->geometry);
    view->setHidden(loan->hidden);
}

QPushButton* CustomAlert::addButton(const QString& title) {
    auto* button = new alert::Button(title, this);
    // Qt's own default-button handling stays out: Return goes by key equivalents only.
    button->setAutoDefault(false);
    button->setDefault(false);
    parts_->buttons->add(button);
    parts_->buttonArea->show();
    buttons_.push_back(button);
    QObject::connect(button, &QPushButton::clicked, this, [this, button] { runAction(button); });
    return button;
}

QString CustomAlert::keyEquivalent(const QPushButton* button) {
    return button->property(kKeyEquivalentProperty).toString();
}

void CustomAlert::setKeyEquivalent(QPushButton* button, const QString& key) {
    button->setProperty(kKeyEquivalentProperty, key);
    // Drawn as a default button or not.
    button->updateGeometry();
    button->update();
}

void CustomAlert::runAction(QPushButton* button) {
    auto found = actions_.find(button);
    if (found != actions_.end() && found->second.action()) {
        // A copy: the closure may change the table (or end the dialog) while it runs.
        std::function<void()> action = found->second.action();
        action();
    }
}

void CustomAlert::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (QPushButton* button : buttons_) {
            if (keyEquivalent(button) == "\r" && button->isEnabled()) {
                button->click();
                break;
            }
        }
        event->accept();
        return;
    }
    // Escape rejects, as for any dialog: an alert whose closures never end it can still go.
    QDialog::keyPressEvent(event);
}

QWidget* CustomAlert::owner() const {
    if (QWidget* parent = parentWidget()) return parent->window();
    QWidget* active = QApplication::activeWindow();
    return active && active != this && active->isVisible() ? active : nullptr;
}

QSize CustomAlert::frameRoom() const {
    // As the dialog or its owner was framed when shown, and at the least room for a title bar
    // and borders: the frame is known only once the window manager has framed a window.
    const int least = QFontMetrics(font()).height() * 3;
    QSize room(least, least);
    const QWidget* const framedWindows[] = {this, owner()};
    for (const QWidget* framed : framedWindows) {
        if (!framed || !framed->windowHandle()) continue;
        const QMargins frame = framed->windowHandle()->frameMargins();
        room = room.expandedTo(
            QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    }
    return room;
}

void CustomAlert::fitTo(const QScreen* screen) {
    Parts& parts = *parts_;
    const QRect area = screen->availableGeometry();
    // What the dialog may take inside the window manager's frame.
    const QSize room = area.size() - frameRoom();

    // Everything at its natural size first, to learn what the dialog takes besides its column.
    parts.texts->setBounds(std::min(parts.texts->naturalWidth(), alert::kUsualTextWidth), 0);
    parts.buttons->setRowWidth(0);
    parts.buttonArea->setBounds({});
    parts.accessoryArea->setBounds({});
    layout()->activate();
    const int column = std::max(room.width() - (sizeHint().width() - parts.column->sizeHint().width()), 1);

    // Widths: the buttons wrap into rows as wide as the column, a title too long for a row is
    // shortened; the texts are as wide as usual, or as the buttons or the accessory widget up to
    // half the screen.
    parts.buttons->setRowWidth(column);
    // Told, as the rows inside it cannot tell it while the dialog is hidden.
    parts.buttonArea->setBounds({column, 0});
    parts.accessoryArea->setBounds({column, 0});
    const auto shown = [](const QWidget* part) { return !part->isHidden(); };
    const int others = std::max(shown(parts.buttonArea) ? parts.buttons->sizeHint().width() : 0,
                                shown(parts.accessoryArea) ? parts.accessoryArea->sizeHint().width() : 0);
    const int widest = std::min(area.width() / 2, column);
    int textWidth = std::min(std::max(std::min(parts.texts->naturalWidth(), alert::kUsualTextWidth),
                                      std::min(others, widest)),
                             widest);
    parts.texts->setBounds(textWidth, 0);
    layout()->activate();

    // Heights: each part gets what it needs up to a least (three lines of text, the first row
    // of buttons), then, of what is left, the buttons first, the accessory widget next and the
    // texts last; what does not fit scrolls.
    struct Share {
        int wanted;
        int least;
        int given = 0;
    };
    const int line = QFontMetrics(font()).lineSpacing();
    const int buttonsWanted = shown(parts.buttonArea) ? parts.buttons->sizeHint().height() : 0;
    const int accessoryWanted = shown(parts.accessoryArea) ? parts.accessoryArea->sizeHint().height() : 0;
    const int textsWanted = parts.texts->sizeHint().height();
    Share buttons{buttonsWanted, std::min(buttonsWanted, parts.buttons->firstRowHeight())};
    Share accessory{accessoryWanted, std::min(accessoryWanted, line * 3)};
    Share texts{textsWanted, std::min(textsWanted, line * 3)};
    int spare = room.height() - (sizeHint().height() - buttonsWanted - accessoryWanted - textsWanted);
    for (Share* share : {&buttons, &accessory, &texts}) {
        share->given = share->least;
        spare -= share->least;
    }
    for (Share* share : {&buttons, &accessory, &texts}) {
        const int more = std::clamp(share->wanted - share->given, 0, std::max(spare, 0));
        share->given += more;
        spare -= more;
    }

    // A part that scrolls keeps its bar inside the column.
    if (buttons.given < buttons.wanted) {
        parts.buttons->setRowWidth(column - parts.buttonArea->barExtent());
    }
    parts.buttonArea->setBounds({column, buttons.given});
    parts.accessoryArea->setBounds({column, accessory.given});
    if (texts.given < texts.wanted) {
        textWidth = std::max(std::min(textWidth, column - parts.accessoryArea->barExtent()), 1);
    }
    parts.texts->setBounds(textWidth, std::max(texts.given, 1));
    layout()->activate();
}

void CustomAlert::setVisible(bool visible) {
    if (!visible || isVisible()) {
        QDialog::setVisible(visible);
        return;
    }
    QWidget* owner = this->owner();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    fitTo(screen ? screen : QGuiApplication::primaryScreen());
    if (owner && !parentWidget()) {
        createWinId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    // Centred over its owner, or on the pointer's screen, and kept inside that screen; a
    // position set by the caller stays.
    const bool placedByCaller = testAttribute(Qt::WA_Moved);
    if (!placedByCaller) {
        adjustPosition(owner);
        setAttribute(Qt::WA_Moved, true);
    }
    QDialog::setVisible(true);
    if (!placedByCaller) setAttribute(Qt::WA_Moved, false);
}

std::unique_ptr<CustomAlert> Alert::makeNSAlert() const {
    auto alert = std::make_unique<CustomAlert>();
    alert->setMessageText(QString::fromStdString(title));
    alert->setInformativeText(QString::fromStdString(message));
    if (severity) alert->setAlertStyle(*severity);
    if (accessoryView) {
        alert->layout()->activate();
        alert->setAccessoryView(accessoryView);
    }
    if (icon) alert->setIcon(*icon);
    for (const Action& action : actions) {
        QPushButton* button = alert->addButton(QString::fromStdString(action.title));
        CustomAlert::setKeyEquivalent(button, QString());
        if (action.isDefault) CustomAlert::setKeyEquivalent(button, "\r");
        alert->actions().insert_or_assign(button, action);
    }
    return alert;
}

}  // namespace corvalo

std::size_t std::hash<corvalo::Alert::Action>::operator()(
    const corvalo::Alert::Action& action) const noexcept {
    std::size_t seed = std::hash<std::string>{}(action.title);
    seed = corvalo::hashCombine(seed, action.isDefault);
    return corvalo::hashCombine(seed, action.actionID());
}

std::size_t std::hash<corvalo::Alert::SuppressionButtonOption>::operator()(
    const corvalo::Alert::SuppressionButtonOption& option) const noexcept {
    return option.onSubmit() ? std::hash<platform::UUID>{}(option.id()) : std::size_t{0};
}

std::size_t std::hash<corvalo::Alert>::operator()(const corvalo::Alert& alert) const noexcept {
    std::size_t seed = std::hash<std::string>{}(alert.title);
    seed = corvalo::hashCombine(seed, alert.message);
    seed = corvalo::hashCombine(seed, alert.icon.has_value());
    if (alert.icon) seed = corvalo::hashCombine(seed, alert.icon->cacheKey());
    seed = corvalo::hashCombine(seed, alert.suppressionButtonOption);
    seed = corvalo::hashCombine(seed, !alert.accessoryView.isNull());
    if (alert.accessoryView) {
        seed = corvalo::hashCombine(seed, static_cast<const void*>(alert.accessoryView.data()));
    }
    seed = corvalo::hashCombine(seed, alert.severity.has_value());
    if (alert.severity) seed = corvalo::hashCombine(seed, static_cast<int>(*alert.severity));
    seed = corvalo::hashCombine(seed, alert.actions.size());
    for (const auto& action : alert.actions) seed = corvalo::hashCombine(seed, action);
    return seed;
}
