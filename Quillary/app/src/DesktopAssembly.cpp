#include "DesktopAssembly.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "QuillaryUI/QtApplicationActivation.h"
#include "QuillaryUI/UpdateAlerts.h"
#include "platform/accessibility/x11/X11Accessibility.h"
#include "platform/system/UserDefaults.h"
#include "platform/desktop/x11/X11Desktop.h"
#include "platform/desktop/x11/X11EventMonitors.h"
#include "platform/desktop/x11/X11Pointer.h"
#include "platform/desktop/x11/XdgAutostartLoginItem.h"
#include "platform/tasks/MainExecutor.h"

namespace quillary::program {
namespace {

std::string infoText(const platform::Bundle& bundle, const char* key) {
    if (!bundle.infoDictionary) return {};
    const platform::PropertyListValue* value = bundle.infoDictionary->find(key);
    return value && value->string() ? *value->string() : std::string();
}

// Hands each key event that Qt receives for one of the application's windows to the local
// monitors before any widget sees it, and drops it when a monitor does.
class WindowKeyEvents final : public QObject {
public:
    WindowKeyEvents(std::shared_ptr<platform::X11EventMonitors> monitors, QObject* parent)
        : QObject(parent), monitors_(std::move(monitors)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        // Qt passes the same event on from the window to its widgets, and from a widget to
        // its parents; the window receives it first, and once.
        if (!watched->isWindowType()) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        // The timestamp is the X event's time: the server's clock, which the desktop's keys
        // carry too.
        return !monitors_->handleWindowKeyEvent(key->nativeScanCode(), type == QEvent::KeyPress,
                                                key->nativeModifiers(),
                                                static_cast<std::uint32_t>(key->timestamp()));
    }

private:
    std::shared_ptr<platform::X11EventMonitors> monitors_;
};

// The X server time of the last input event Qt delivered to one of the application's
// windows: what the user last did here (the click on a row, say), which the requests made on
// their behalf carry to the window manager, as toolkits stamp their own.
class UserInputTime final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Wheel:
                // As for keys, the window receives the event first, and once.
                if (watched->isWindowType()) {
                    last_ = static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp());
                }
                break;
            default:
                break;
        }
        return false;
    }

    std::uint32_t last() const { return last_; }

private:
    std::uint32_t last_ = 0;
};

// Closes every menu and tooltip of the application when another program takes the keyboard (a
// screen that locks): none stays over a locker's window. The panel is the core's to close.
class PopupsClosedForTakenKeyboard final : public QObject {
public:
    PopupsClosedForTakenKeyboard(platform::EventMonitors& monitors, QObject* parent)
        : QObject(parent), taking_(monitors.observeKeyboardTaken([] { closePopups(); })) {}

private:
    static void closePopups() {
        // Closing a menu may open none, but one that does not close would loop.
        for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
            popup->close();
            QWidget* next = QApplication::activePopupWidget();
            popup = next == popup ? nullptr : next;
        }
        // QToolTip::hideText() would leave the tip for a moment more.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->windowType() == Qt::ToolTip && window->isVisible()) window->close();
        }
    }

    platform::Cancellable taking_;
};

// Qt's screen coordinates when a screen is scaled: each screen keeps its top-left corner in
// device pixels and scales the rest by its ratio. Nothing when no screen is scaled, where
// the two systems are one.
platform::X11Pointer::Conversion toQtScreens() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const bool scaled = std::any_of(screens.begin(), screens.end(),
                                    [](QScreen* screen) { return screen->devicePixelRatio() != 1; });
    if (!scaled) return {};
    return [](platform::CGPoint root) {
        for (QScreen* screen : QGuiApplication::screens()) {
            const double ratio = screen->devicePixelRatio();
            const QRect logical = screen->geometry();
            const QRectF native(logical.topLeft(), QSizeF(logical.size()) * ratio);
            if (!native.contains(QPointF(root.x, root.y))) continue;
            return platform::CGPoint{logical.x() + (root.x - logical.x()) / ratio,
                                     logical.y() + (root.y - logical.y()) / ratio};
        }
        return root;
    };
}

}  // namespace

platform::DesktopServices assembleDesktopServices(
    const std::shared_ptr<platform::X11Connection>& connection) {
    std::shared_ptr<platform::X11EventMonitors> monitors =
        platform::makeX11EventMonitors(connection);
    monitors->setFocusTest([] { return QGuiApplication::focusWindow() != nullptr; });
    // Qt changes the focus window in the order of its window system events, before the keys
    // that follow.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qApp,
                     [monitors, inside = false](QWindow* focus) mutable {
                         if (focus && !inside) monitors->focusCameIn();
                         inside = focus != nullptr;
                     });
    qApp->installEventFilter(new WindowKeyEvents(monitors, qApp));
    // Qt's menus hold the keyboard on Qt's own connection, which the server counts as another
    // client's.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        monitors->setToolkitConnection(x11->connection());
    }
    new PopupsClosedForTakenKeyboard(*monitors, qApp);
    const QPointer<UserInputTime> inputTime = new UserInputTime(qApp);
    qApp->installEventFilter(inputTime);

    platform::DesktopServices services{
        .accessibility = platform::makeX11Accessibility(
            connection, [inputTime] { return inputTime ? inputTime->last() : 0; }),
        .workspace = nullptr,
        .bundles = nullptr,
        .iconTheme = nullptr,
        .opener = nullptr,
        .eventMonitors = monitors,
        .keyboardLayout = monitors,
        .pointer = platform::makeX11Pointer(connection, toQtScreens()),
        .activation = std::make_shared<ui::QtApplicationActivation>(),
        .loginItem = nullptr,
        .updater = nullptr,
        .userDirectories = nullptr,
    };
    // The workspace, bundles, icon theme, opener and user directories.
    const platform::XdgEnvironment environment = platform::XdgEnvironment::fromProcess();
    platform::fillX11DesktopServices(services, connection, environment);
    // The program the kernel started, never one named by the PATH or argv[0].
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    services.loginItem = platform::XdgAutostartLoginItem::make(
        environment, services.bundles->mainBundle(), program);
    return services;
}

std::shared_ptr<FeedUpdater> makeUpdater(const platform::Bundle& mainBundle,
                                         std::shared_ptr<platform::Opener> opener,
                                         std::shared_ptr<const platform::Pointer> pointer) {
    std::string name = infoText(mainBundle, "CFBundleName");
    if (name.empty()) name = "Quillary";
    return FeedUpdater::make(FeedUpdater::Options{
        .feedURL = infoText(mainBundle, "QuillaryUpdateFeedURL"),
        .currentVersion = infoText(mainBundle, "CFBundleShortVersionString"),
        .defaults = platform::UserDefaults::standard(),
        .reporter = std::make_shared<ui::UpdateAlerts>(std::move(name), std::move(opener),
                                                       std::move(pointer)),
        .makeFetcher = platform::feedFetcherFromModule(mainBundle.url / "Contents" / "PlugIns" /
                                                       "libQuillaryFeedFetcher.so"),
        .mainExecutor = &platform::MainExecutor::shared(),
    });
}

}  // namespace quillary::program
