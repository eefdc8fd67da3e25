#include "QuillaryUI/ListPanelWidget.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace quillary::ui {
namespace {

constexpr std::uint16_t anyButton = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                    XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;

// The pointer held by this application while the panel unmaps under it; nothing elsewhere.
class PointerHeldOverUnmap {
public:
    explicit PointerHeldOverUnmap(const QWidget& panel) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        // A menu of ours holds the pointer already, and ends its hold as it closes.
        if (!connection_ || QApplication::activePopupWidget()) return;
        const auto window = static_cast<xcb_window_t>(panel.winId());
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer{
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, window), nullptr),
            &std::free};
        if (!pointer || !pointer->same_screen || (pointer->mask & anyButton)) return;
        const QSize size = panel.size() * panel.devicePixelRatio();
        if (pointer->win_x < 0 || pointer->win_y < 0 || pointer->win_x >= size.width() ||
            pointer->win_y >= size.height()) {
            return;
        }
        // On the root window, which stays viewable: a hold on the panel would end with it.
        xcb_discard_reply(connection_,
                          xcb_grab_pointer(connection_, 0, pointer->root, 0,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                           XCB_NONE, XCB_CURRENT_TIME)
                              .sequence);
        root_ = pointer->root;
        held_ = true;
    }
    ~PointerHeldOverUnmap() {
        if (!held_) return;
        // The panel is gone by now: the server handles this connection's requests in order.
        // A hold that ends on another window than the pointer's hands the pointer's window an
        // entering of mode NotifyUngrab, which some window managers (jwm, fvwm) take for the
        // user's pointing; so the hold moves onto the pointer's window first, which hands it an
        // entering of mode NotifyGrab, which they leave alone, and then ends where it is,
        // handing out none.
        if (const xcb_window_t under = windowUnderPointer(); under != XCB_NONE) {
            xcb_discard_reply(
                connection_,
                xcb_grab_pointer(connection_, 0, under, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                 XCB_NONE, XCB_NONE, XCB_CURRENT_TIME)
                    .sequence);
        }
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    PointerHeldOverUnmap(const PointerHeldOverUnmap&) = delete;
    PointerHeldOverUnmap& operator=(const PointerHeldOverUnmap&) = delete;

private:
    // The innermost window the pointer is in, from the root down; XCB_NONE when the server
    // does not say.
    xcb_window_t windowUnderPointer() {
        xcb_window_t window = root_;
        for (;;) {
            std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer{
                xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, window),
                                        nullptr),
                &std::free};
            // A window gone on the way down leaves the pointer where it was found last.
            if (!pointer) return window == root_ ? XCB_NONE : window;
            if (pointer->child == XCB_NONE) return window;
            window = pointer->child;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    bool held_ = false;
};

}  // namespace

ListPanelWidget::ListPanelWidget()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {}

void ListPanelWidget::setVisible(bool visible) {
    if (visible || !isVisible() || !testAttribute(Qt::WA_WState_Created)) {
        QWidget::setVisible(visible);
        return;
    }
    const PointerHeldOverUnmap held(*this);
    QWidget::setVisible(false);
}

}  // namespace quillary::ui
