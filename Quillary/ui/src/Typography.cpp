/*
 * Derives fonts for a few text styles from a base font by scaling its point size or making it
 * bold, and makes labels that use them.
 */
#include "QuillaryUI/Typography.h"

namespace quillary::ui::typography {

QFont font(Style style, const QFont& base) {
    QFont result = base;
    // A font sized in pixels reports no point size, so 10 is taken instead; title then becomes 16
    // points and replaces the pixel size.
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
        case Style::largeTitle:
            result.setPointSizeF(size * 2.0);
            break;
        case Style::title:
            result.setPointSizeF(size * 1.6);
            break;
        case Style::headline:
            result.setBold(true);
            break;
        case Style::body:
            break;
        case Style::caption:
            result.setPointSizeF(size * 0.85);
            break;
    }
    return result;
}

QLabel* label(const QString& text, Style style, QWidget* parent, bool italic) {
    auto* label = new QLabel(text, parent);
    // The new label's own font is the base, and italic is applied on top of the style.
    QFont chosen = font(style, label->font());
    chosen.setItalic(italic);
    label->setFont(chosen);
    return label;
}

}  // namespace quillary::ui::typography
