#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "Corvalo/Window.h"

namespace corvalo {

// One of the application's windows, as the services see it, over a top-level widget that it
// owns. Closing it, by the program or by the user through the window manager, tells the
// delegate first, once, and only when the window was shown; the program's close hides the
// window and keeps its native window for the next show. A window made without a close button
// refuses the window manager's close request. A change of its size while it shows is told to
// the delegate once the window has been kept within its area. Main thread only.
class QtWindow final : public Window {
public:
    enum class Activation {
        // An ordinary window: shown in front, it takes the keyboard.
        takesFocus,
        // A panel: shown in front without activating the application or taking the keyboard.
        // No window manager places it, so it keeps itself inside the work area (the screen
        // without the desktop's docks and bars) of the screen it is put on, or inside the
        // area it is told to keep within, wherever it is moved or grows.
        withoutFocus,
    };

    QtWindow(std::unique_ptr<QWidget> widget, Activation activation);
    ~QtWindow() override;
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

    QWidget* widget() const { return widget_.get(); }

    std::string title() const override;
    // The frame in global coordinates, after any pending layout of the content: a window that
    // takes the size of its content is measured as it will show.
    platform::CGRect frame() const override;
    void setFrameOrigin(platform::CGPoint origin) override;
    // A panel whose layout gives it the size of its content passes the area's size on to
    // that content as its largest.
    void keepWithin(std::optional<platform::CGRect> area) override;
    // The whole pixels of the area a panel was last told to keep within; nothing when it was
    // told none, or is no panel.
    std::optional<QRect> keptWithin() const { return keptWithin_; }
    double alphaValue() const override;
    void setAlphaValue(double alpha) override;
    bool isVisible() const override;
    void makeKeyAndOrderFront() override;
    void close() override;
    void setDelegate(std::weak_ptr<WindowDelegate> delegate) override;
    bool consumesEscape() override;

private:
    class CloseWatcher;
    class MapKeeper;

    // Moves the widget's frame to `frame`'s place, first shifted inside the work area when
    // the window keeps itself there.
    void placeFrame(QRect frame);

    std::unique_ptr<QWidget> widget_;
    Activation activation_;
    // Where a panel keeps itself, when told.
    std::optional<QRect> keptWithin_;
    std::weak_ptr<WindowDelegate> delegate_;
    std::unique_ptr<CloseWatcher> watcher_;
    std::unique_ptr<MapKeeper> mapKeeper_;
    // As set: the window system keeps the opacity in coarser steps.
    double alpha_ = 1.0;
    // While the delegate hears of a close the program asked for.
    bool closing_ = false;
    // A menu of the window closed on an Escape press whose release has not been asked about.
    bool menuTookEscape_ = false;
};

// Owns one window and shows it.
// Owns one window, or none, and shows it. Subclasses add what their window needs.
class QtWindowController : public WindowController {
public:
    explicit QtWindowController(std::shared_ptr<QtWindow> window) : window_(std::move(window)) {}

    std::shared_ptr<Window> window() const override { return window_; }
    const std::shared_ptr<QtWindow>& qtWindow() const { return window_; }
    void showWindow() override {
        if (window_) window_->makeKeyAndOrderFront();
    }
    void close() override {
        if (window_) window_->close();
    }

private:
    std::shared_ptr<QtWindow> window_;
};

// A controller of the given class with a new plain window (an ordinary top-level widget that
// takes the keyboard), configured by `configure` before the controller is made. When
// `configure` throws, its error reaches the caller unchanged, no controller is made and the
// window is destroyed.
template <class Controller = QtWindowController, class Configure>
std::shared_ptr<Controller> makeWindowController(Configure&& configure) {
    auto window = std::make_shared<QtWindow>(std::make_unique<QWidget>(),
                                             QtWindow::Activation::takesFocus);
    std::forward<Configure>(configure)(*window);
    return std::make_shared<Controller>(std::move(window));
}

// A controller of the given class with a new plain window, or with none.
template <class Controller = QtWindowController>
std::shared_ptr<Controller> makeWindowController(bool instantiatingNewWindow) {
    if (!instantiatingNewWindow) return std::make_shared<Controller>(nullptr);
    return makeWindowController<Controller>([](QtWindow&) {});
}

}  // namespace corvalo
