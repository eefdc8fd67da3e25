#include "QuillaryUI/QtUserInterface.h"

#include <QMetaObject>
#include <QVBoxLayout>

#include "Quillary/Restarter.h"
#include "QuillaryUI/QtStatusItem.h"

namespace quillary::ui {
namespace {

constexpr const char* listViewName = "listWindowView";

}  // namespace

QtUserInterface::QtUserInterface(std::shared_ptr<const Images> images)
    : images_(std::move(images)) {}

std::shared_ptr<WindowController> QtUserInterface::makeListPanel() {
    auto panel = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                     Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowMinimizeButtonHint);
    panel->setWindowTitle(QStringLiteral("Quillary"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return std::make_shared<QtWindowController>(
        std::make_shared<QtWindow>(std::move(panel), QtWindow::Activation::withoutFocus));
}

void QtUserInterface::setListPanelContent(WindowController& panel, ListPanelContent content) {
    auto* controller = dynamic_cast<QtWindowController*>(&panel);
    if (!controller) return;
    QWidget* window = controller->qtWindow()->widget();
    auto relaunch = [this] { Restarter::relaunch([this] { terminate(); }); };
    auto* view = new ListWindowView(std::move(content.list), std::move(content.permission),
                                    std::move(content.coordinator), *images_, relaunch, window);
    view->setObjectName(listViewName);
    window->layout()->addWidget(view);
}

std::shared_ptr<StatusItem> QtUserInterface::makeStatusItem() {
    return std::make_shared<QtStatusItem>(*images_);
}

std::shared_ptr<CoordinatorProtocol> QtUserInterface::makeOnboardingCoordinator(RootCoordinator&) {
    return nullptr;
}

std::shared_ptr<CoordinatorProtocol> QtUserInterface::makeAboutCoordinator(RootCoordinator&) {
    return nullptr;
}

std::shared_ptr<CoordinatorProtocol> QtUserInterface::makeSettingsCoordinator(RootCoordinator&) {
    return nullptr;
}

void QtUserInterface::terminate() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

ListWindowView* QtUserInterface::listView(const WindowController& panel) {
    const auto* controller = dynamic_cast<const QtWindowController*>(&panel);
    if (!controller) return nullptr;
    return controller->qtWindow()->widget()->findChild<ListWindowView*>(listViewName);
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
