#pragma once

#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QWidget>

// The pieces of the alert dialog that Qt's own widgets do not offer.
namespace corvalo::alert {

// How wide the texts are drawn when they would be wider, as a dialog of the platform's would.
inline constexpr int kUsualTextWidth = 420;

// Plain text that wraps at word boundaries, and anywhere inside a word too long for a line (a
// path, a URL), so that no text is ever wider than the width it is given. Hidden when empty.
class WrappingText final : public QWidget {
public:
    WrappingText();

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The width of the text on one line, unwrapped.
    int naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the text out in lines of the width; the height it takes.
    int layOut(QTextLayout& layout, int width) const;

    QString text_;
};

// The column of texts: as wide as it is told, as tall as its texts up to a limit, scrolling
// beyond it.
class TextColumn final : public QScrollArea {
public:
    TextColumn(WrappingText* message, WrappingText* informative);

    // The width the texts take and the tallest the column may grow.
    void setBounds(int textWidth, int maximumHeight);
    // The width of the texts on one line each.
    int naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    WrappingText* message_;
    WrappingText* informative_;
    int textWidth_ = 0;
    int maximumHeight_ = 0;
};

// A push button that is drawn as a default button, in the selection's colours, while it
// answers Return.
class Button final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void initStyleOption(QStyleOptionButton* option) const override;
};

}  // namespace corvalo::alert
