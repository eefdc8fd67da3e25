#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillary/ListWindowContent.h"

namespace quillary::ui {

// The height of the room a window has on the screen the widget is on (the primary screen's
// before it is on one); 0 without any screen. No more rows than fit in it show at once.
int screenRoom(const QWidget& widget);

// The listed windows of the panel, all drawn by this one widget. Each row shows three small
// round buttons in the manner of a window's title-bar buttons (close, minimise, zoom: a disc in
// its colour, dimmed where the window lacks the button or it is disabled, its symbol showing
// while the pointer is over the row), then the window's title: bold for the main window, italic
// and half transparent when minimised, shortened with "…" where the row is narrower than it (the
// whole title then its tooltip). A divider runs between rows. A click on a row raises its window,
// a click on one of its buttons acts on the window through that button. One widget whatever
// the number of windows: the panel shows, lays out and paints a handful of widgets, and a row
// costs no more than the text and the three discs it draws. Each row shows its window as it read
// when the rows were last set; a press lands on what is drawn under the pointer, so one that
// comes after the rows were set anew and before they are drawn acts only where the same
// window's row is under it in both. To accessibility tools the rows are a list of buttons, each named
// by its title: pressed, one raises its window, and its close, minimise and zoom buttons are its
// further actions. A row costs only as it shows: its window is read (its title, state and
// buttons) as it comes into view, many at once, and the rows not read yet take the height of
// a row of an ordinary title and no width, so that an application with thousands of windows
// shows as soon as one with a few; the rows widen as wider titles come into view. Main thread
// only.
class ListRowsView final : public QWidget {
    Q_OBJECT

public:
    enum Button { close, minimize, zoom };
    static constexpr int buttonCount = 3;

    explicit ListRowsView(std::weak_ptr<ListRowCoordinator> coordinator, QWidget* parent = nullptr);
    ~ListRowsView() override;

    // Shows these windows: the rows from `top` down `room` pixels are read now (the rest as
    // they come into view). A row of a window shown before is kept, with its row model and,
    // unless `resetHover`, its hover state, and drawn anew only where it reads otherwise; the
    // others are new, their symbols hidden. False when nothing drawn changed.
    bool setRows(const std::vector<ListWindowViewModel::Window>& windows, bool resetHover, int top,
                 int room);
    // Reads the rows from `top` down `room` pixels that have not been read since the rows
    // were set. Whether that changed the rows' layout.
    bool readRows(int top, int room);

    int count() const { return static_cast<int>(rows_.size()); }
    int dividerCount() const { return rows_.empty() ? 0 : count() - 1; }
    const ListWindowViewModel::Window& window(int row) const;
    // The row's appearance, read now if it has not been.
    const ListRowAppearance& appearance(int row);
    // Whether the row has been read since the rows were set.
    bool isRead(int row) const;
    // The row's hover state, which the row's buttons show.
    ListRowVM& vm(int row) const;
    // The row showing that window, or -1.
    int rowOf(const handwell::Application::Window& window) const;
    // The row at `position` (in this widget's coordinates), or -1 between and outside rows.
    int rowAt(QPoint position) const;

    // Where things are drawn, in this widget's coordinates.
    QRect rowRect(int row) const;
    QRect buttonRect(int row, Button button) const;
    QRect titleRect(int row) const;
    // The title as drawn: its font, and its text shortened to the room it has.
    QFont titleFont(int row) const;
    QString shownTitle(int row) const;
    // The whole title where it is shortened, otherwise empty.
    QString titleToolTip(int row) const;
    // What a button draws now: its symbol's name and its colour, dimmed where unavailable.
    std::string symbol(int row, Button button) const;
    QColor buttonColor(int row, Button button) const;
    // From one row's top to the next one's: what a scrolling key moves by.
    int rowStep() const;
    // Draws ahead what the rows from the top down to `height` show, so that showing them
    // costs no more than copying them.
    void prepare(int height);
    // What a click does on the row (no button: raises its window) or on one of its buttons.
    void press(int row, std::optional<Button> button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Rows read as they came into view want more width than those read before.
    void widened();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Row;
    // What a press landed on: a row's button, or the row itself.
    struct Press {
        ListWindowViewModel::Window window;
        std::optional<Button> button;
    };
    // Where a window's row is drawn.
    struct DrawnRow {
        ListWindowViewModel::Window window;
        int top = 0;
        int height = 0;
    };

    // The rows' places, each read row measured once; the rows' widths count only `widen`
    // (else the widths the rows were set with stay).
    void layOut(bool widen);
    // The row's title shortened to the room the widget's width leaves it.
    void placeTitle(Row& row) const;
    // Reads the rows of [first, last) not read since they were set, all at once; how many.
    // `otherwise`: whether one of them reads otherwise than it was drawn.
    std::size_t read(std::size_t first, std::size_t last, bool& otherwise);
    // A row of the window, not read yet, its symbols hidden.
    std::unique_ptr<Row> newRow(ListWindowViewModel::Window window);
    // The rows from `top` down `room` pixels: [first, last).
    std::pair<std::size_t, std::size_t> rowsIn(int top, int room) const;
    // Reads what the scroll area shows of the rows now.
    void readShown();
    // The row, read now if it has not been: also by what only looks at it.
    Row& readRow(int row) const;
    int buttonSpacing() const;
    // Where the titles start, after the buttons.
    int titleX() const;
    // The pointer is over `row` now (-1: over none).
    void hoverAt(int row);
    void act(const ListWindowViewModel::Window& window, std::optional<Button> button);
    // Whether the row is drawn under the position, as the screen shows the rows.
    bool isDrawnAt(int row, QPoint position) const;
    QFont rowFont() const;
    std::optional<Button> buttonAt(int row, QPoint position) const;
    QPixmap buttonPixmap(int row, Button button);
    // Forgets what was drawn when the pixel ratio, the palette or the window's state changed.
    void checkDrawnImages();
    const QPixmap& rowImage(int row);
    const QPixmap& dividerImage();

    std::weak_ptr<ListRowCoordinator> coordinator_;
    std::vector<std::unique_ptr<Row>> rows_;
    int height_ = 0;
    int naturalWidth_ = 0;
    int leastWidth_ = 0;
    // The height of a row whose title is ordinary text, which a row not read yet takes.
    int plainRowHeight_ = 0;
    std::optional<Press> press_;
    // The rows as the screen shows them while they have been set anew and not drawn since.
    std::optional<std::vector<DrawnRow>> drawnBefore_;
    // The buttons' discs, with or without their symbols, drawn once by symbol and colour.
    QHash<quint64, QPixmap> pixmaps_;
    QPixmap divider_;
    // What the drawn images were drawn for.
    qreal drawnRatio_ = 0;
    std::size_t drawnPalette_ = 0;
};

}  // namespace quillary::ui
