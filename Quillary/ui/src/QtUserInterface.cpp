#include "QuillaryUI/QtUserInterface.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QVBoxLayout>

#include "Quillary/AssetSymbols.h"
#include "CorvaloUI/WindowPlacement.h"
#include "Quillary/Restarter.h"
#include "QuillaryUI/AboutWindowView.h"
#include "QuillaryUI/ListPanelWidget.h"
#include "QuillaryUI/OnboardingViews.h"
#include "QuillaryUI/PointerArea.h"
#include "QuillaryUI/PopupPlacement.h"
#include "QuillaryUI/QtStatusItem.h"
#include "QuillaryUI/SettingsWindowView.h"

namespace quillary::ui {
namespace {

constexpr const char* listViewName = "listWindowView";
constexpr const char* contentName = "windowContent";
constexpr int appIconSide = 64;

// A dialog that takes the keyboard when shown and the size of its content, centred where it
// opens (corvalo::WindowPlacement). Every window made here is small and of a fixed size: as a
// dialog (_NET_WM_WINDOW_TYPE_DIALOG, transient for the application's group) tiling window
// managers float it at that size, where they tile an ordinary window whatever size it asks
// for. One stretched all the same shows its content in the middle of its area.
std::shared_ptr<corvalo::QtWindowController> makeWindow(const QString& title,
                                                        Qt::WindowFlags buttons,
                                                        const corvalo::OpeningArea& openingArea,
                                                        QWidget* content = nullptr) {
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | buttons);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setAlignment(Qt::AlignCenter);
    if (content) {
        content->setObjectName(contentName);
        content->setParent(window.get());
        layout->addWidget(content);
    }
    new corvalo::WindowPlacement(window.get(), openingArea);
    return std::make_shared<corvalo::QtWindowController>(std::make_shared<corvalo::QtWindow>(
        std::move(window), corvalo::QtWindow::Activation::takesFocus));
}

}  // namespace

QtUserInterface::QtUserInterface(std::shared_ptr<const Images> images,
                                 std::shared_ptr<const platform::KeyboardLayout> keyboardLayout,
                                 std::shared_ptr<const platform::Pointer> pointer)
    : images_(std::move(images)),
      keyboardLayout_(std::move(keyboardLayout)),
      openingArea_(pointerWorkArea(std::move(pointer))) {}

std::shared_ptr<WindowController> QtUserInterface::makeListPanel() {
    // Left to itself by the window manager: a managed window gets a frame that is not known
    // before the first show (the panel would not be centred on the pointer then), and a click
    // on it makes the manager take the focus from the active window, although the panel
    // never takes it.
    auto panel = std::make_unique<ListPanelWidget>();
    panel->setWindowTitle(QStringLiteral("Quillary"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    // Never active, it would show no tooltip otherwise: shortened titles have theirs.
    panel->setAttribute(Qt::WA_AlwaysShowToolTips);
    panel->setFocusPolicy(Qt::NoFocus);
    // Never the active window, the panel draws in the colours of an inactive one: the same
    // whether the application is active or not, so that a change of either draws nothing anew.
    QPalette colours = panel->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto which = static_cast<QPalette::ColorRole>(role);
        colours.setBrush(QPalette::Active, which, colours.brush(QPalette::Inactive, which));
    }
    panel->setPalette(colours);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto window = std::make_shared<corvalo::QtWindow>(std::move(panel),
                                                      corvalo::QtWindow::Activation::withoutFocus);
    // Its menus and tooltips open on the monitor it shows on, which the toolkit may not know as
    // a screen. A child of the widget, which the window outlives.
    new PopupPlacement(window->widget(), [shown = window.get()] { return shown->keptWithin(); });
    return std::make_shared<corvalo::QtWindowController>(std::move(window));
}

void QtUserInterface::setListPanelContent(WindowController& panel, ListPanelContent content) {
    auto* controller = dynamic_cast<corvalo::QtWindowController*>(&panel);
    if (!controller) return;
    QWidget* window = controller->qtWindow()->widget();
    auto* view = new ListWindowView(
        std::move(content.list), std::move(content.permission), std::move(content.coordinator),
        *images_, [this] { relaunch(); }, window);
    view->setKeyEventMonitors(std::move(content.keyEventMonitors));
    view->setWorkArea([shown = controller->qtWindow().get()] { return shown->keptWithin(); });
    view->setObjectName(listViewName);
    window->layout()->addWidget(view);
}

std::shared_ptr<StatusItem> QtUserInterface::makeStatusItem() {
    return std::make_shared<QtStatusItem>(*images_);
}

std::optional<UserInterface::OnboardingView> QtUserInterface::makeOnboardingView() {
    auto pages =
        std::make_shared<QtOnboardingPages>(appIcon(), [this] { relaunch(); }, keyboardLayout_);
    // What a user sees first, at the size of its page, which changes from page to page.
    return OnboardingView{
        .window = makeWindow(QStringLiteral("Quillary"), Qt::WindowMinimizeButtonHint,
                             openingArea_),
        .pages = std::move(pages),
    };
}

std::shared_ptr<WindowController> QtUserInterface::makeAboutWindow(
    const AboutInfo& info, std::function<void(const std::string&)> openLink) {
    auto* view = new AboutWindowView(info, appIcon(), std::move(openLink));
    return makeWindow(QString::fromStdString(info.windowTitle()), Qt::WindowCloseButtonHint,
                      openingArea_, view);
}

std::shared_ptr<WindowController> QtUserInterface::makeSettingsWindow(
    SettingsWindowContent content) {
    SettingsWindowView::Services services{
        .bundles = std::move(content.bundles),
        .images = images_.get(),
        .pauseShortcutMonitor = std::move(content.pauseShortcutMonitor),
        .keyEventMonitors = std::move(content.keyEventMonitors),
        .keyboardLayout = keyboardLayout_,
    };
    auto* view = new SettingsWindowView(std::move(content.defaults), std::move(content.viewModel),
                                        std::move(content.loginLaunchController),
                                        std::move(content.coordinator), std::move(services));
    return makeWindow(QStringLiteral("Settings"),
                      Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint, openingArea_, view);
}

void QtUserInterface::relaunch() {
    const std::optional<std::string> failure = Restarter::relaunch([this] { terminate(); });
    if (!failure) return;
    // A program started from the desktop has nobody reading its standard output: the user
    // who pressed the button learns here why the application is still there.
    if (relaunchFailure_) delete relaunchFailure_.data();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillary"),
                                QObject::tr("Quillary could not relaunch and keeps running."),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QString::fromStdString(*failure));
    new corvalo::WindowPlacement(box, openingArea_);
    relaunchFailure_ = box;
    box->show();
    box->raise();
    box->activateWindow();
}

QPixmap QtUserInterface::appIcon() const {
    return images_->pixmap(AssetSymbols::statusBarIcon(), QSize(appIconSide, appIconSide));
}

void QtUserInterface::terminate() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

ListWindowView* QtUserInterface::listView(const WindowController& panel) {
    const auto* controller = dynamic_cast<const corvalo::QtWindowController*>(&panel);
    if (!controller) return nullptr;
    return controller->qtWindow()->widget()->findChild<ListWindowView*>(listViewName);
}

QWidget* QtUserInterface::contentView(const WindowController& controller) {
    const auto* qtController = dynamic_cast<const corvalo::QtWindowController*>(&controller);
    if (!qtController) return nullptr;
    QWidget* window = qtController->qtWindow()->widget();
    if (QWidget* page = onboardingPage(controller)) return page;
    return window->findChild<QWidget*>(contentName, Qt::FindDirectChildrenOnly);
}

int runApplication(QApplication& application, AppDelegate& delegate) {
    QApplication::setQuitOnLastWindowClosed(false);
    QMetaObject::invokeMethod(
        &application,
        [&delegate] {
            delegate.applicationWillFinishLaunching();
            delegate.applicationDidFinishLaunching();
        },
        Qt::QueuedConnection);
    return application.exec();
}

}  // namespace quillary::ui
