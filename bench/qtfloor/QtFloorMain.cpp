// The floor of the chord's latency for a Qt Widgets program: what Qt's own path costs to show
// a window of the panel's size and paint it. On the same chord as the xcb floor (Control+Alt+
// Shift, Shift last) it moves a frameless tool window of the panel's kind centred on the
// pointer and shows it; the window's one widget paints one image of its size, made before.
// Releasing Shift hides it. The window is shown and hidden once off the screen before the
// chord is grabbed, so that what Qt makes on a window's first showing (its backing store,
// its native window) is made already, as it is for a program that has shown its panel before.
// With --cold it is not: the first chord shows it, as a program started just now shows its
// panel, which is what its start-up is timed by.
//
// Usage: quillary_bench_qt_floor [--cold] WIDTH HEIGHT
// Prints "window <id>" once the chord is grabbed, then runs until its display closes or it
// is ended.
#include <xcb/xcb.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FloorChord.h"

namespace {

constexpr const char* program = "quillary_bench_qt_floor";

[[noreturn]] void fail(const char* what) { quillary::bench::failFloor(program, what); }

// The panel's kind of window, painted with one image.
class Window final : public QWidget {
public:
    Window(int width, int height)
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
          image_(width, height) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedSize(width, height);
        // A light panel with a darker band every 37 rows, as the xcb floor draws.
        image_.fill(QColor(0xf2, 0xf2, 0xf2));
        QPainter painter(&image_);
        for (int y = 0; y < height; y += 37) painter.fillRect(0, y, width, 1, QColor(0xc8, 0xc8, 0xc8));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, image_); }

private:
    QPixmap image_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool cold = argc == 4 && std::string(argv[1]) == "--cold";
    if (argc != (cold ? 4 : 3)) fail("usage: quillary_bench_qt_floor [--cold] WIDTH HEIGHT");
    QApplication application(argc, argv);
    const int width = std::stoi(argv[argc - 2]);
    const int height = std::stoi(argv[argc - 1]);
    Window window(width, height);
    if (!cold) {
        window.move(-2 * width, -2 * height);
        window.show();
        QApplication::processEvents();
        window.hide();
        QApplication::processEvents();
    }

    // The chord on a connection of its own: Qt's would hand a root window's keys to nobody.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) fail("cannot connect to the display");
    quillary::bench::grabFloorChord(c, program);
    QSocketNotifier keys(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(&keys, &QSocketNotifier::activated, [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                  &std::free);
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                window.move(press->root_x - width / 2, press->root_y - height / 2);
                window.show();
            } else if (type == XCB_KEY_RELEASE) {
                window.hide();
            }
        }
        if (xcb_connection_has_error(c)) QApplication::quit();
    });
    std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    const int status = QApplication::exec();
    xcb_disconnect(c);
    return status;
}
