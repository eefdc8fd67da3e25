#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

// The text styles the application's windows use, made from the widget's own font so that
// they follow the desktop's size.
namespace quillary::ui::typography {

enum class Style { largeTitle, title, headline, body, caption };

QFont font(Style style, const QFont& base);
// A label in the style; italic when asked.
QLabel* label(const QString& text, Style style, QWidget* parent, bool italic = false);

}  // namespace quillary::ui::typography
