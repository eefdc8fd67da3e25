#include "CorvaloUI/Alert.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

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

// The dialog's fixed parts: icon on the leading side; message, informative text and accessory
// widget in a column; the buttons in a row at the bottom, on the trailing side.
class CustomAlert::Parts {
public:
    explicit Parts(QDialog& dialog) {
        auto* columns = new QHBoxLayout(&dialog);
        columns->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        columns->addLayout(texts, 1);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        for (QLabel* label : {message, informative}) {
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            texts->addWidget(label);
        }
        texts->addLayout(accessory);
        buttonRow->addStretch(1);
        texts->addLayout(buttonRow);
        icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    }

    QLabel* icon = new QLabel;
    QLabel* message = new QLabel;
    QLabel* informative = new QLabel;
    QVBoxLayout* accessory = new QVBoxLayout;
    QHBoxLayout* buttonRow = new QHBoxLayout;
};

CustomAlert::CustomAlert() : parts_(std::make_unique<Parts>(*this)) {}
CustomAlert::~CustomAlert() = default;

void CustomAlert::setMessageText(const QString& text) { parts_->message->setText(text); }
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

void CustomAlert::setAccessoryView(QWidget* view) { parts_->accessory->addWidget(view); }

QPushButton* CustomAlert::addButton(const QString& title) {
    auto* button = new QPushButton(title, this);
    // Qt's own default-button handling stays out: Return goes by key equivalents only.
    button->setAutoDefault(false);
    button->setDefault(false);
    parts_->buttonRow->addWidget(button);
    buttons_.push_back(button);
    QObject::connect(button, &QPushButton::clicked, this, [this, button] { runAction(button); });
    return button;
}

QString CustomAlert::keyEquivalent(const QPushButton* button) {
    return button->property(kKeyEquivalentProperty).toString();
}

void CustomAlert::setKeyEquivalent(QPushButton* button, const QString& key) {
    button->setProperty(kKeyEquivalentProperty, key);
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
