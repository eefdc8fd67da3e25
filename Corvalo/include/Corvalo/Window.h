#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/values/Geometry.h"

// A program's own windows as its services see them. The views implement these with
// their toolkit (CorvaloUI: QtWindow); tests use fakes. Main thread only.
namespace corvalo {

class Window;

// Hears of a window's life.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    // The window is about to close; `window` is null when the notice names no window.
    virtual void windowWillClose(Window* window) = 0;
    // The window's size changed while it shows (its content grew or shrank, say); its frame
    // has the new size. Nothing by default.
    virtual void windowDidResize(Window* window) { (void)window; }
};

// One of the application's windows. Its object identity is its identity.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string title() const = 0;
    // In screen coordinates, the system the desktop's Pointer answers in.
    virtual platform::CGRect frame() const = 0;
    virtual void setFrameOrigin(platform::CGPoint origin) = 0;
    // For a window that keeps itself on screen (a panel no window manager places): the area,
    // in screen coordinates, it keeps within from now on, no larger than it (its content
    // makes do) and moved inside it wherever it is put or grows. Nothing: the work area of
    // the screen it is put on, as the toolkit knows it. Other windows ignore it.
    virtual void keepWithin(std::optional<platform::CGRect> area) { (void)area; }
    // Opacity from 0 (transparent) to 1.
    virtual double alphaValue() const = 0;
    virtual void setAlphaValue(double alpha) = 0;
    virtual bool isVisible() const = 0;
    // Shows the window in front of the application's others and gives it the keyboard.
    virtual void makeKeyAndOrderFront() = 0;
    // Hides the window, telling its delegate first. Closing a window that is not shown does
    // nothing and tells no one, so a close made while finishing cannot start another finish.
    virtual void close() = 0;
    // Whether an Escape released now belongs to the window's own content rather than to the
    // window: a menu of it is open, or a menu closed on that Escape's press (answered once).
    virtual bool consumesEscape() { return false; }
    // The window does not keep its delegate alive.
    virtual void setDelegate(std::weak_ptr<WindowDelegate> delegate) = 0;
};

// Owns a window and shows it.
class WindowController {
public:
    virtual ~WindowController() = default;

    // The controller's window, or null when it has none.
    virtual std::shared_ptr<Window> window() const = 0;
    // Shows the window in front, as a menu command would.
    virtual void showWindow() = 0;
    // Closes the window (see Window::close).
    virtual void close() = 0;
};

}  // namespace corvalo
