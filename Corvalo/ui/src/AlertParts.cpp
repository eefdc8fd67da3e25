#include "AlertParts.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

#include "CorvaloUI/Alert.h"

namespace corvalo::alert {

WrappingText::WrappingText() {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setHidden(true);
}

void WrappingText::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    setHidden(text.isEmpty());
    updateGeometry();
    update();
}

int WrappingText::naturalWidth() const {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString& line : text_.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest + 1;
}

int WrappingText::layOut(QTextLayout& layout, int width) const {
    QString shown = text_;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    option.setAlignment(Qt::AlignLeading);
    layout.setTextOption(option);
    const qreal leading = std::max<qreal>(0, fontMetrics().leading());
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        if (y > 0) y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return qCeil(y);
}

int WrappingText::heightForWidth(int width) const {
    if (text_.isEmpty()) return 0;
    QTextLayout layout;
    return layOut(layout, width);
}

QSize WrappingText::sizeHint() const {
    const int width = std::min(naturalWidth(), kUsualTextWidth);
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const {
    // The height follows the width it is given (heightForWidth): at the least, one line.
    if (text_.isEmpty()) return {0, 0};
    return {std::min(naturalWidth(), fontMetrics().averageCharWidth() * 8), fontMetrics().height()};
}

void WrappingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout;
    layOut(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}

void WrappingText::changeEvent(QEvent* event) {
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
    column->addStretch(1);
    setWidget(texts);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    texts->setAutoFillBackground(false);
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
    const int textWidth = textWidth_ > 0 ? textWidth_ : std::min(naturalWidth(), kUsualTextWidth);
    const int height = std::max(0, widget()->heightForWidth(textWidth));
    if (maximumHeight_ <= 0 || height <= maximumHeight_) return {textWidth, height};
    // Too tall: it scrolls, and the bar takes its room beside the texts, not from them.
    return {textWidth + verticalScrollBar()->sizeHint().width(), maximumHeight_};
}

void Button::initStyleOption(QStyleOptionButton* option) const {
    QPushButton::initStyleOption(option);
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

}  // namespace corvalo::alert
