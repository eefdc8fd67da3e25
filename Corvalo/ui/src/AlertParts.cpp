/*
 * Supplies the alert's layout pieces: text that wraps per paragraph and reports its height for a
 * width, two scroll areas that take their content's size up to bounds and scroll beyond them, and
 * buttons that shorten their titles and are set in rows on the trailing side. Every size hint is
 * worked out from the content on each call, with nothing cached. Each setter calls updateGeometry
 * so that the enclosing layout asks again. A layout request from an inner widget is caught
 * (viewportEvent, event) so that its children are sized or placed again.
 */
#include "AlertParts.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

#include "CorvaloUI/Alert.h"

namespace corvalo::alert {

WrappingText::WrappingText() {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, a layout asks heightForWidth for the width it can give, and so
    // the text wraps instead of widening the dialog.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setHidden(true);
}

void WrappingText::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    // Hidden while empty, so an absent informative text takes neither room nor spacing in the
    // column.
    setHidden(text.isEmpty());
    updateGeometry();
    update();
}

int WrappingText::naturalWidth() const {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    // Each line between newlines is measured alone, and the widest one counts.
    for (const QString& line : text_.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest + 1;
}

namespace {

// A paragraph's direction: that of its first strong letter outside isolates, as the Unicode
// bidirectional algorithm has it, or `otherwise` when it has none.
Qt::LayoutDirection directionOf(const QString& paragraph, Qt::LayoutDirection otherwise) {
    int isolates = 0;
    // Taken as UCS-4 so that a surrogate pair is classed as one code point, not as two halves.
    for (const char32_t c : paragraph.toUcs4()) {
        switch (QChar::direction(c)) {
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
                ++isolates;
                break;
            case QChar::DirPDI:
                // A PDI with no open isolate is ignored, so the count never goes negative.
                if (isolates > 0) --isolates;
                break;
            case QChar::DirL:
                // For example, an LRI, Latin letters, a PDI and then Hebrew: the Latin letters are
                // skipped and right-to-left is returned.
                if (isolates == 0) return Qt::LeftToRight;
                break;
            case QChar::DirR:
            case QChar::DirAL:
                if (isolates == 0) return Qt::RightToLeft;
                break;
            default:
                break;
        }
    }
    return otherwise;
}

}  // namespace

int WrappingText::layOut(std::vector<std::unique_ptr<QTextLayout>>& paragraphs, int width) const {
    // Cleared first so the vector holds only this text's layouts. Each layout sits behind a
    // unique_ptr, so its address stays put as the vector grows.
    paragraphs.clear();
    // A font may report a negative leading, and clamping it keeps lines from overlapping.
    const qreal leading = std::max<qreal>(0, fontMetrics().leading());
    qreal y = 0;
    bool first = true;
    for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
        QTextLayout& layout = *paragraphs.emplace_back(std::make_unique<QTextLayout>(paragraph, font()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const Qt::LayoutDirection direction = directionOf(paragraph, layoutDirection());
        option.setTextDirection(direction);
        // On the leading side of the paragraph's own direction: a right-to-left one starts on
        // the right. A text layout takes its alignment as it is, left or right.
        option.setAlignment(direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        // Lines are created until createLine returns an invalid one, that is, until the whole
        // paragraph is placed.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width of 0 or less is raised to 1.
            line.setLineWidth(std::max(width, 1));
            // Leading goes only between lines, paragraph breaks included, and never above the
            // first. Two 16-pixel lines with a leading of 2 end at y = 34.
            if (!first) y += leading;
            first = false;
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
    }
    // Rounded up so that a fractional last line is never cut off.
    return qCeil(y);
}

int WrappingText::heightForWidth(int width) const {
    // Without this check, an empty text would split into one empty paragraph and report a line's
    // height.
    if (text_.isEmpty()) return 0;
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    // The layouts are thrown away, and only the height is kept.
    return layOut(paragraphs, width);
}

QSize WrappingText::sizeHint() const {
    // A 600-pixel text is offered 420 pixels and the height it wraps to there. A 200-pixel text
    // keeps 200 pixels and one line per paragraph.
    const int width = std::min(naturalWidth(), kUsualTextWidth);
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const {
    // The height follows the width it is given (heightForWidth): at the least, one line.
    if (text_.isEmpty()) return {0, 0};
    // At least eight average characters wide, or the text's own width when that is less.
    return {std::min(naturalWidth(), fontMetrics().averageCharWidth() * 8), fontMetrics().height()};
}

void WrappingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    // Laid out again at the current width by the same code as heightForWidth, so the painted lines
    // fill the height that was reported.
    layOut(paragraphs, width());
    // Each line already holds its y from layOut, so every paragraph is drawn at the origin.
    for (const auto& paragraph : paragraphs) paragraph->draw(&painter, QPointF(0, 0));
}

void WrappingText::changeEvent(QEvent* event) {
    // A font or direction change alters the metrics and alignment that the sizes come from.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

TextColumn::TextColumn(WrappingText* message, WrappingText* informative)
    : message_(message), informative_(informative) {
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(message);
    column->addWidget(informative);
    // The stretch keeps the texts at the top when the column is taller than they are.
    column->addStretch(1);
    setWidget(texts);
    // Resizable, so the inner widget follows the viewport's width and the texts wrap at it.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, a long text wraps instead of scrolling sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    texts->setAutoFillBackground(false);
    // A fixed vertical policy makes the column exactly as tall as sizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextColumn::setBounds(int textWidth, int maximumHeight) {
    textWidth_ = textWidth;
    maximumHeight_ = maximumHeight;
    updateGeometry();
}

int TextColumn::naturalWidth() const {
    return std::max(message_->naturalWidth(), informative_->naturalWidth());
}

QSize TextColumn::sizeHint() const {
    // A text width of 0 falls back to the same rule as WrappingText::sizeHint.
    const int textWidth = textWidth_ > 0 ? textWidth_ : std::min(naturalWidth(), kUsualTextWidth);
    // The inner widget's layout answers for both texts together. QWidget::heightForWidth gives -1
    // when there is no answer, hence the clamp.
    const int height = std::max(0, widget()->heightForWidth(textWidth));
    // For example, with a limit of 300 and texts 500 tall at 420, the hint is 420 plus the bar's
    // width by 300.
    if (maximumHeight_ <= 0 || height <= maximumHeight_) return {textWidth, height};
    // Too tall: it scrolls, and the bar takes its room beside the texts, not from them.
    return {textWidth + verticalScrollBar()->sizeHint().width(), maximumHeight_};
}

Scroller::Scroller() {
    setFrameShape(QFrame::NoFrame);
    // Not resizable: fitContent sizes the widget itself.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Scroller::setBounds(QSize bounds) {
    bounds_ = bounds;
    updateGeometry();
    // Refitted now, so the content matches the area's present size without waiting for a resize.
    fitContent();
}

int Scroller::barExtent() const { return verticalScrollBar()->sizeHint().width(); }

QSize Scroller::contentHint() const {
    const QWidget* content = widget();
    if (!content) return {0, 0};
    // A size hint may be invalid (-1 by -1), and the last expansion keeps the result from going
    // negative.
    return content->sizeHint()
        .expandedTo(content->minimumSize())
        .boundedTo(content->maximumSize())
        .expandedTo(QSize(0, 0));
}

// A vertical bar is needed when the content is taller. Its width may then force a horizontal bar,
// and a horizontal bar's height may in turn force a vertical one. Content 290×210 in 300×200 with
// 15-pixel bars needs both bars, since 290 + 15 > 300.
std::pair<bool, bool> Scroller::barsFor(QSize size) const {
    const QSize content = contentHint();
    const int vertical = barExtent();
    const int horizontal = horizontalScrollBar()->sizeHint().height();
    bool down = content.height() > size.height();
    const bool across = content.width() + (down ? vertical : 0) > size.width();
    if (across && !down) down = content.height() + horizontal > size.height();
    return {across, down};
}

// A bound of 0 becomes QWIDGETSIZE_MAX. The bars are those the area would show at its bounds,
// their room is added to the content, and the result is clamped. For bounds 400×300 and content
// 380×500: 395×300.
QSize Scroller::sizeHint() const {
    constexpr int unbounded = QWIDGETSIZE_MAX;
    const QSize bounds(bounds_.width() > 0 ? bounds_.width() : unbounded,
                       bounds_.height() > 0 ? bounds_.height() : unbounded);
    const QSize content = contentHint();
    const auto [across, down] = barsFor(bounds);
    return {std::min(content.width() + (down ? barExtent() : 0), bounds.width()),
            std::min(content.height() + (across ? horizontalScrollBar()->sizeHint().height() : 0),
                     bounds.height())};
}

void Scroller::fitContent() {
    QWidget* content = widget();
    if (!content) return;
    // Unlike sizeHint, this works from the area's real size.
    const auto [across, down] = barsFor(size());
    const QSize room(width() - (down ? barExtent() : 0),
                     height() - (across ? horizontalScrollBar()->sizeHint().height() : 0));
    // The content fills the viewport less its bars, but never shrinks below its hint; past that it
    // scrolls.
    content->resize(contentHint().expandedTo(room));
}

void Scroller::resizeEvent(QResizeEvent* event) {
    // The base class runs first, then the content is refitted to the new size.
    QScrollArea::resizeEvent(event);
    fitContent();
}

bool Scroller::viewportEvent(QEvent* event) {
    // The widget inside asks for another size.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        fitContent();
        return true;
    }
    return QScrollArea::viewportEvent(event);
}

void Button::setWidest(int width) {
    // Nothing is done when the limit is unchanged, so setRowWidth's loop does not relayout every
    // button.
    if (width == widest_) return;
    widest_ = width;
    updateGeometry();
    update();
}

QSize Button::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    // Only a limit narrower than the hint changes it. minimumSizeHint returns the same capped
    // size.
    if (widest_ > 0 && hint.width() > widest_) hint.setWidth(widest_);
    return hint;
}

QString Button::shownTitle() const {
    // The base hint is the uncapped size. Its width less the title's width is the padding. For
    // example, a whole of 120 with a 90-pixel title gives 30, so at a width of 100 the title is
    // shortened to 70 pixels.
    const int whole = QPushButton::sizeHint().width();
    if (width() >= whole) return text();
    const QFontMetrics metrics = fontMetrics();
    const int padding = whole - metrics.size(Qt::TextShowMnemonic, text()).width();
    // TextShowMnemonic makes an '&' marker count as the drawn title does.
    return metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - padding),
                              Qt::TextShowMnemonic);
}

void Button::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the title differs from what QPushButton would draw.
    option.text = shownTitle();
    painter.drawControl(QStyle::CE_PushButton, option);
}

void Button::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    // Shortened, the whole title shows as its tooltip; a tooltip of the caller's stays.
    if (shownTitle() != text()) {
        // toolTipIsTitle_ marks the tooltip as set here. A tooltip the caller set is never
        // replaced or removed.
        if (toolTip().isEmpty() || toolTipIsTitle_) {
            setToolTip(text());
            toolTipIsTitle_ = true;
        }
    } else if (toolTipIsTitle_) {
        setToolTip(QString());
        toolTipIsTitle_ = false;
    }
}

void Button::initStyleOption(QStyleOptionButton* option) const {
    QPushButton::initStyleOption(option);
    // It counts as default while CustomAlert gives this button a carriage return, Return, as its
    // key.
    if (CustomAlert::keyEquivalent(this) == QLatin1String("\r")) {
        option->features |= QStyleOptionButton::DefaultButton;
        // In the selection's colours too: a style's default frame alone can look like the
        // focus frame, and the focus may sit on another button.
        if (isEnabled()) {
            // Darkened: styles lighten a default button, and its text must stay readable.
            option->palette.setColor(QPalette::Button,
                                     option->palette.color(QPalette::Highlight).darker(125));
            option->palette.setColor(QPalette::ButtonText,
                                     option->palette.color(QPalette::HighlightedText));
        }
    }
}

namespace {

int spacingOf(const QWidget& widget, Qt::Orientation orientation) {
    QStyle& style = *widget.style();
    int spacing = style.pixelMetric(orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing
                                                                  : QStyle::PM_LayoutVerticalSpacing,
                                    nullptr, &widget);
    // A negative metric means the style leaves spacing to layoutSpacing between push buttons. Any
    // result is clamped to 0.
    if (spacing < 0) {
        spacing = style.layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation,
                                      nullptr, &widget);
    }
    return std::max(spacing, 0);
}

}  // namespace

void ButtonRows::add(Button* button) {
    // The rows take the button as their child. Buttons keep the order they are added in.
    button->setParent(this);
    button->setWidest(rowWidth_);
    buttons_.push_back(button);
    // Shown explicitly, because arrange skips hidden buttons and a child added to a parent that is
    // already visible stays hidden.
    button->show();
    updateGeometry();
    place();
}

void ButtonRows::setRowWidth(int width) {
    // A negative width is treated as 0, which is no limit.
    rowWidth_ = std::max(width, 0);
    for (Button* button : buttons_) button->setWidest(rowWidth_);
    updateGeometry();
    place();
}

// Buttons fill rows greedily. At width 300 with spacing 6 and hints 100, 120 and 90: 100 + 6 + 120
// = 226 fits, and adding 6 + 90 would be 322, so the third button starts a row. Rows end flush at
// 226, and the second row starts at x = 136.
ButtonRows::Arrangement ButtonRows::arrange(int width) const {
    const int across = spacingOf(*this, Qt::Horizontal);
    const int down = spacingOf(*this, Qt::Vertical);
    Arrangement arrangement;
    arrangement.places.resize(buttons_.size());
    // Rows of buttons, each as wide as its buttons and the spaces between them.
    struct Row {
        std::vector<std::size_t> buttons;
        int width = 0;
        int height = 0;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // A hidden button keeps an empty rectangle in places.
        if (buttons_[i]->isHidden()) continue;
        const QSize hint = buttons_[i]->sizeHint();
        // A width of 0 never breaks a row. A button wider than the width still starts its own row,
        // since a row is never left empty.
        if (rows.empty() || (width > 0 && !rows.back().buttons.empty() &&
                             rows.back().width + across + hint.width() > width)) {
            rows.emplace_back();
        }
        Row& row = rows.back();
        row.width += (row.buttons.empty() ? 0 : across) + hint.width();
        row.height = std::max(row.height, hint.height());
        row.buttons.push_back(i);
    }
    int widest = 0;
    for (const Row& row : rows) widest = std::max(widest, row.width);
    int y = 0;
    for (const Row& row : rows) {
        // On the trailing side.
        int x = widest - row.width;
        for (std::size_t i : row.buttons) {
            const QSize hint = buttons_[i]->sizeHint();
            arrangement.places[i] = QRect(x, y, hint.width(), row.height);
            x += hint.width() + across;
        }
        y += row.height + down;
    }
    // The spacing after the last row is taken back off.
    arrangement.size = QSize(widest, rows.empty() ? 0 : y - down);
    arrangement.firstRowHeight = rows.empty() ? 0 : rows.front().height;
    return arrangement;
}

void ButtonRows::place() {
    int wrap = rowWidth_;
    // Wraps at the smaller of the row width and the widget's width. Before the widget has a width,
    // the row width alone is used.
    if (width() > 0) wrap = wrap > 0 ? std::min(wrap, width()) : width();
    const Arrangement arrangement = arrange(wrap);
    // When the widget is wider than the rows, the whole block moves to its right edge.
    const int offset = std::max(0, width() - arrangement.size.width());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->isHidden()) continue;
        buttons_[i]->setGeometry(
            QStyle::visualRect(layoutDirection(), rect(), arrangement.places[i].translated(offset, 0)));
    }
}

// Hints use the row width, not the current width, so they do not depend on the size they give rise
// to.
int ButtonRows::firstRowHeight() const { return arrange(rowWidth_).firstRowHeight; }

QSize ButtonRows::sizeHint() const { return arrange(rowWidth_).size; }

bool ButtonRows::event(QEvent* event) {
    // A button asks for another size (its title or style changed).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
        return true;
    }
    return QWidget::event(event);
}

// Placed again at the new width, which may wrap the buttons differently.
void ButtonRows::resizeEvent(QResizeEvent*) { place(); }

}  // namespace corvalo::alert
