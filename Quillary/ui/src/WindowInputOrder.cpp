#include "QuillaryUI/WindowInputOrder.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

namespace quillary::ui {
namespace {

constexpr std::string_view markName = "_QUILLARY_INPUT_MARK";

// The marks on their way: each is a client message to a window of ours, sent through the
// toolkit's connection, which the server queues behind the events it has already sent there.
class InputMarks final : public QObject, public QAbstractNativeEventFilter {
public:
    // The application's, made on first use; null without an X connection of the toolkit's.
    static InputMarks* shared() {
        static QPointer<InputMarks> marks;
        if (marks || !qGuiApp) return marks;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) return nullptr;
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom{
            xcb_intern_atom_reply(connection,
                                  xcb_intern_atom(connection, 0, markName.size(), markName.data()),
                                  nullptr),
            &std::free};
        if (!atom) return nullptr;
        // Owned by the application, whose end removes it as a filter too.
        marks = new InputMarks(connection, atom->atom);
        return marks;
    }

    void send(QWidget& window, std::function<void()> action) {
        const std::uint32_t serial = ++lastSerial_;
        pending_.emplace(serial, Pending{QPointer<QWidget>(&window), std::move(action)});
        const auto target = static_cast<xcb_window_t>(window.winId());
        xcb_client_message_event_t mark{};
        mark.response_type = XCB_CLIENT_MESSAGE;
        mark.format = 32;
        mark.window = target;
        mark.type = atom_;
        mark.data.data32[0] = serial;
        // No event mask: the message goes to the window's creator, the toolkit's connection.
        xcb_send_event(connection_, 0, target, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&mark));
        xcb_flush(connection_);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* mark = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (mark->type != atom_ || mark->format != 32) return false;
        const auto found = pending_.find(mark->data.data32[0]);
        if (found == pending_.end()) return true;
        Pending pending = std::move(found->second);
        pending_.erase(found);
        // The toolkit turns the events it has read into its widgets' events and hands those
        // over once it has gone through all of them, the mark included: run here, the action
        // would still come before the wheel turned ahead of it. A posted call runs after.
        QMetaObject::invokeMethod(
            this,
            [pending = std::move(pending)] {
                if (pending.window) pending.action();
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    struct Pending {
        QPointer<QWidget> window;
        std::function<void()> action;
    };

    InputMarks(xcb_connection_t* connection, xcb_atom_t atom)
        : QObject(qGuiApp), connection_(connection), atom_(atom) {
        qGuiApp->installNativeEventFilter(this);
    }

    xcb_connection_t* connection_;
    xcb_atom_t atom_;
    std::uint32_t lastSerial_ = 0;
    std::map<std::uint32_t, Pending> pending_;
};

}  // namespace

void afterWindowInputSoFar(QWidget& window, std::function<void()> action) {
    InputMarks* marks = InputMarks::shared();
    if (!marks || !window.window()->windowHandle()) {
        action();
        return;
    }
    marks->send(*window.window(), std::move(action));
}

}  // namespace quillary::ui
