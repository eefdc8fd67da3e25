#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <string_view>

// The application's symbols and its status icon, drawn with QPainter at any size, so that no
// icon theme is needed: "circle", "circle.fill", "x.circle.fill", "minus.circle.fill",
// "viewfinder.circle.fill", "checkmark.seal.fill", "xmark.seal.fill", "gear", "star.fill" and
// "StatusBarIcon".
namespace quillary::ui {

bool isKnownSymbol(std::string_view name);

// Fills the symbol into the rectangle (kept square, centred) in the colour; the cut-out parts
// stay transparent. Unknown names draw nothing.
void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name,
                 const QColor& color);

// The symbol on a transparent image of the size; a null image for an unknown name. Needs no
// application object, so build tools can draw the shipped assets.
QImage symbolImage(std::string_view name, QSize size, const QColor& color);
QPixmap symbolPixmap(std::string_view name, QSize size, const QColor& color);

// The same, drawn once per name, colour, size and pixel ratio and kept in the application's
// pixmap cache: for what is painted over and over, such as every row's buttons at each show.
QPixmap cachedSymbolPixmap(std::string_view name, QSize size, const QColor& color,
                           qreal devicePixelRatio);

}  // namespace quillary::ui
