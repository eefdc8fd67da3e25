/*
 * Builds the onboarding pages shown inside a Qt-backed window: one welcomes the user and hosts the
 * permission request view, and the other shows the activation shortcut with an OK button that ends
 * onboarding. QtOnboardingPages creates each page, and setPage swaps it into the window's layout.
 * setPage tags each page with a fixed object name, so onboardingPage can find the current page and
 * the next swap can remove it. Controllers that are not a QtWindowController get no page.
 */
#include "QuillaryUI/OnboardingViews.h"

#include <QLayout>
#include <QVBoxLayout>

#include "CorvaloUI/QtWindow.h"
#include "QuillaryUI/ShortcutText.h"
#include "QuillaryUI/Spacing.h"
#include "QuillaryUI/Typography.h"

namespace quillary::ui {
namespace {

using typography::Style;

// The object name marks the current page, and setPage clears it on the outgoing page so that only
// the incoming one is found by name.
constexpr const char* pageName = "onboardingPage";

QLabel* iconLabel(const QPixmap& icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icon);
    return label;
}

// Shared page layout: a column centred horizontally, with the standard stack spacing and equal
// padding on all four sides.
QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(stackSpacing);
    layout->setContentsMargins(defaultPadding, defaultPadding, defaultPadding, defaultPadding);
    layout->setAlignment(Qt::AlignHCenter);
    return layout;
}

// Replaces what the window shows with the page.
void setPage(WindowController& controller, QWidget* page) {
    // Without a Qt window there is nowhere to put the page, and nothing owns it yet, so it is
    // deleted here.
    auto* qtController = dynamic_cast<corvalo::QtWindowController*>(&controller);
    if (!qtController) {
        delete page;
        return;
    }
    QWidget* window = qtController->qtWindow()->widget();
    // deleteLater keeps the outgoing widget alive until the event loop runs again; clearing its
    // name first keeps onboardingPage from returning it in the meantime.
    if (QWidget* old = onboardingPage(controller)) {
        window->layout()->removeWidget(old);
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    page->setObjectName(pageName);
    page->setParent(window);
    window->layout()->addWidget(page);
}

}  // namespace

QString OnboardWindowPermissionsView::welcomeCaption(const QString& fileViewerName) {
    // A name that ends in "s" ("Files") takes the apostrophe alone.
    if (fileViewerName.endsWith(QLatin1Char('s'))) {
        return tr("%1' windows at your mousetip").arg(fileViewerName);
    }
    // Any other name, for example "Viewer", gets "'s", giving "Viewer's windows at your mousetip".
    return tr("%1's windows at your mousetip").arg(fileViewerName);
}

OnboardWindowPermissionsView::OnboardWindowPermissionsView(
    std::shared_ptr<PermissionRequestViewModel> permissionVM, const QPixmap& appIcon,
    std::function<void()> relaunch, const std::optional<std::string>& fileViewerName,
    QWidget* parent)
    : QWidget(parent) {
    QVBoxLayout* layout = pageLayout(this);
    auto* welcome = new QVBoxLayout;
    welcome->addWidget(iconLabel(appIcon, this), 0, Qt::AlignHCenter);
    welcome->addWidget(typography::label(tr("Welcome to Quillary!"), Style::largeTitle, this), 0,
                       Qt::AlignHCenter);
    const QString caption = fileViewerName ? welcomeCaption(QString::fromStdString(*fileViewerName))
                                           : tr("Your windows at your mousetip");
    welcome->addWidget(typography::label(caption, Style::caption, this), 0, Qt::AlignHCenter);
    layout->addLayout(welcome);
    layout->addWidget(new QLabel(tr("Let's get started..."), this), 0, Qt::AlignHCenter);
    permissionView_ = new PermissionRequestView(std::move(permissionVM), std::move(relaunch), this);
    layout->addWidget(permissionView_, 0, Qt::AlignHCenter);
}

OnboardWindowInstructionsView::OnboardWindowInstructionsView(
    const std::string& keyboardShortcut, std::weak_ptr<OnboardingCoordinator> coordinator,
    const QPixmap& appIcon, QWidget* parent)
    : QWidget(parent) {
    QVBoxLayout* layout = pageLayout(this);
    layout->addWidget(iconLabel(appIcon, this), 0, Qt::AlignHCenter);
    instructions_ = new QLabel(
        tr("To activate Quillary, you simply need to\ninvoke the following keyboard shortcut:\n%1")
            .arg(QString::fromStdString(keyboardShortcut)),
        this);
    // Plain text keeps characters in the shortcut string, such as '<', from being read as rich
    // text, and the \n breaks split the message over three lines.
    instructions_->setTextFormat(Qt::PlainText);
    instructions_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(instructions_, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(tr("You can change the shortcut in the Settings menu"), this), 0,
                      Qt::AlignHCenter);
    ok_ = new QPushButton(tr("OK"), this);
    // Capturing a weak_ptr means the button does not keep the coordinator alive; a click after the
    // coordinator is gone does nothing.
    connect(ok_, &QPushButton::clicked, this, [coordinator] {
        if (auto onboarding = coordinator.lock()) onboarding->finishLater();
    });
    layout->addWidget(ok_, 0, Qt::AlignHCenter);
}

void QtOnboardingPages::showPermissionsPage(
    WindowController& controller, std::shared_ptr<PermissionRequestViewModel> permission,
    const std::optional<std::string>& fileViewerName) {
    // The new page has no parent until setPage either reparents it into the window or deletes it.
    setPage(controller, new OnboardWindowPermissionsView(std::move(permission), appIcon_,
                                                         relaunch_, fileViewerName));
}

void QtOnboardingPages::showInstructionsPage(
    WindowController& controller, const std::optional<platform::Shortcut>& keyboardShortcut,
    std::weak_ptr<OnboardingCoordinator> coordinator) {
    // Keys as the keyboard labels them, whatever was typed when the shortcut was recorded.
    QString text = shortcutText(keyboardShortcut, true, keyboardLayout_.get());
    if (text.isEmpty()) text = QStringLiteral("??");
    setPage(controller, new OnboardWindowInstructionsView(text.toStdString(),
                                                          std::move(coordinator), appIcon_));
}

// Only direct children of the window widget are searched, so a widget with the same name deeper in
// the tree is not returned; non-Qt controllers yield nullptr.
QWidget* onboardingPage(const WindowController& controller) {
    const auto* qtController = dynamic_cast<const corvalo::QtWindowController*>(&controller);
    if (!qtController) return nullptr;
    return qtController->qtWindow()->widget()->findChild<QWidget*>(pageName,
                                                                   Qt::FindDirectChildrenOnly);
}

}  // namespace quillary::ui
