#pragma once

#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <vector>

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
    // Lays the text out in lines of the width, a layout per paragraph, each in the direction
    // its own first strong letter gives (the widget's where it has none); the height it takes.
    int layOut(std::vector<std::unique_ptr<QTextLayout>>& paragraphs, int width) const;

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

// A scroll area as large as its widget wants, up to bounds, scrolling beyond them; the widget
// takes its size hint, or the room it is given when that is more.
class Scroller final : public QScrollArea {
public:
    Scroller();

    // The largest it may grow; a length of 0 leaves that side unbounded.
    void setBounds(QSize bounds);
    // The width of a vertical scroll bar (or the height of a horizontal one).
    int barExtent() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QSize contentHint() const;
    // Which bars a size of the area shows.
    std::pair<bool, bool> barsFor(QSize size) const;
    void fitContent();

    QSize bounds_;
};

// A push button that is drawn as a default button, in the selection's colours, while it
// answers Return; a title too wide for the room it is allowed is shortened, and the whole title
// becomes its tooltip.
class Button final : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The widest it may be; 0 for no limit.
    void setWidest(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void initStyleOption(QStyleOptionButton* option) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The title as it fits the button's width: whole, or shortened.
    QString shownTitle() const;

    int widest_ = 0;
    bool toolTipIsTitle_ = false;
};

// The alert's buttons in order, in rows on the trailing side: as many in a row as fit the row
// width, the rest in the rows below.
class ButtonRows final : public QWidget {
public:
    void add(Button* button);
    // The widest a row may be; 0 for one row, however wide.
    void setRowWidth(int width);
    // The height of the first row alone.
    int firstRowHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Arrangement {
        std::vector<QRect> places;  // one per button, left to right
        QSize size;
        int firstRowHeight = 0;
    };
    Arrangement arrange(int width) const;
    void place();

    std::vector<Button*> buttons_;
    int rowWidth_ = 0;
};

}  // namespace corvalo::alert
