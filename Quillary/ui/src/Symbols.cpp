/*
 * Draws a fixed set of named symbols as filled paths in a unit square, scaled into the largest
 * centred square of a target rectangle. shape() maps each name to its path and gives an empty path
 * for any unknown name, which isKnownSymbol and the painters treat as no symbol. symbolImage
 * paints onto a transparent premultiplied image, and symbolPixmap converts that image.
 * cachedSymbolPixmap keys QPixmapCache by name, device pixel size and colour, so each combination
 * is drawn once while it stays cached.
 */
#include "QuillaryUI/Symbols.h"

#include <QPainterPath>
#include <QPixmapCache>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <array>
#include <cmath>
#include <numbers>

namespace quillary::ui {
namespace {

// Every shape is drawn in a unit square.
QPainterPath disc() {
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, 1, 1));
    return path;
}

// Lines through the points, as a shape of the given width with round ends.
QPainterPath strokes(std::initializer_list<QPolygonF> lines, double width) {
    QPainterPath path;
    for (const QPolygonF& line : lines) path.addPolygon(line);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPolygonF line(QPointF a, QPointF b) { return QPolygonF({a, b}); }

// A rosette of twelve rounded points, the shape of a seal.
QPainterPath seal() {
    // There are 24 vertices 15° apart, alternating between radius 0.5 at even indices and 0.43 at
    // odd ones, which gives twelve points.
    constexpr int points = 24;
    QPolygonF outline;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * std::numbers::pi * i / points;
        const double radius = i % 2 == 0 ? 0.5 : 0.43;
        outline << QPointF(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

QPainterPath cross(double from, double to) {
    // Two diagonals of a box, each corner of the box at from or to; cross(0.33, 0.67) spans the
    // middle third.
    return strokes({line({from, from}, {to, to}), line({to, from}, {from, to})}, 0.12);
}

QPainterPath viewfinderCorners() {
    // Four L-shaped corners of the box from 0.28 to 0.72, each arm 0.14 long.
    constexpr double low = 0.28, high = 0.72, arm = 0.14;
    return strokes({QPolygonF({{low, low + arm}, {low, low}, {low + arm, low}}),
                    QPolygonF({{high - arm, low}, {high, low}, {high, low + arm}}),
                    QPolygonF({{high, high - arm}, {high, high}, {high - arm, high}}),
                    QPolygonF({{low + arm, high}, {low, high}, {low, high - arm}})},
                   0.09);
}

// A wheel of eight teeth around a hole.
QPainterPath gear() {
    constexpr int teeth = 8;
    QPolygonF outline;
    for (int i = 0; i < teeth * 4; ++i) {
        // There are 32 vertices 11.25° apart, four to a tooth. Indices i%4 of 0 and 1 sit on the
        // rim at 0.5, while 2 and 3 sit at the root at 0.38. The half-step shift puts the first
        // tooth's top between -5.625° and +5.625°.
        const double angle = 2 * std::numbers::pi * (i - 0.5) / (teeth * 4);
        const double radius = (i % 4 == 0 || i % 4 == 1) ? 0.5 : 0.38;
        outline << QPointF(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    QPainterPath hole;
    // A hole of radius 0.16 at the centre.
    hole.addEllipse(QRectF(0.34, 0.34, 0.32, 0.32));
    return path.subtracted(hole);
}

// A five-pointed star, point up.
QPainterPath star() {
    QPolygonF outline;
    for (int i = 0; i < 10; ++i) {
        // There are ten vertices 36° apart, starting at -90°, which points up since y grows
        // downward. Even vertices sit at 0.5 and odd ones at 0.2. With the centre at 0.53, the top
        // point is at 0.03 and the lower points near 0.935.
        const double angle = -std::numbers::pi / 2 + std::numbers::pi * i / 5;
        const double radius = i % 2 == 0 ? 0.5 : 0.2;
        outline << QPointF(0.5 + radius * std::cos(angle), 0.53 + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

// A panel with a list in it.
QPainterPath statusBarIcon() {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.06, 0.16, 0.88, 0.68), 0.14, 0.14);
    QPainterPath inside;
    inside.addRoundedRect(QRectF(0.14, 0.24, 0.72, 0.52), 0.08, 0.08);
    // Subtracting the inner rect from the frame leaves a rounded ring, into which three list lines
    // are drawn; the last is shorter.
    QPainterPath path = frame.subtracted(inside);
    path.addPath(strokes({line({0.3, 0.38}, {0.7, 0.38}), line({0.3, 0.5}, {0.7, 0.5}),
                          line({0.3, 0.62}, {0.56, 0.62})},
                         0.07));
    return path;
}

QPainterPath shape(std::string_view name) {
    // Names match exactly, and any unmatched name falls through to an empty path.
    if (name == "circle.fill") return disc();
    if (name == "circle") {
        QPainterPath inner;
        inner.addEllipse(QRectF(0.09, 0.09, 0.82, 0.82));
        // A ring 0.09 wide.
        return disc().subtracted(inner);
    }
    if (name == "x.circle.fill") return disc().subtracted(cross(0.33, 0.67));
    if (name == "minus.circle.fill") {
        return disc().subtracted(strokes({line({0.28, 0.5}, {0.72, 0.5})}, 0.12));
    }
    if (name == "viewfinder.circle.fill") return disc().subtracted(viewfinderCorners());
    if (name == "checkmark.seal.fill") {
        return seal().subtracted(
            strokes({QPolygonF({{0.31, 0.52}, {0.44, 0.65}, {0.69, 0.37}})}, 0.1));
    }
    if (name == "xmark.seal.fill") return seal().subtracted(cross(0.35, 0.65));
    if (name == "gear") return gear();
    if (name == "star.fill") return star();
    if (name == "StatusBarIcon") return statusBarIcon();
    return {};
}

}  // namespace

// Builds the whole path just to test it.
bool isKnownSymbol(std::string_view name) { return !shape(name).isEmpty(); }

void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name,
                 const QColor& color) {
    const QPainterPath path = shape(name);
    if (path.isEmpty()) return;
    // The shortest side keeps the symbol square. For a 40×20 rect the side is 20, and the
    // translate puts the 20×20 square's corner 10 left of the centre before the scale maps the
    // unit square onto it.
    const double side = std::min(rect.width(), rect.height());
    // save and restore hand the caller its painter unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side, side);
    painter.fillPath(path, color);
    painter.restore();
}

QImage symbolImage(std::string_view name, QSize size, const QColor& color) {
    // A null image stands for an unknown name or an empty size.
    if (!isKnownSymbol(name) || size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, QRectF(QPointF(0, 0), QSizeF(size)), name, color);
    return image;
}

QPixmap symbolPixmap(std::string_view name, QSize size, const QColor& color) {
    return QPixmap::fromImage(symbolImage(name, size, color));
}

QPixmap cachedSymbolPixmap(std::string_view name, QSize size, const QColor& color,
                           qreal devicePixelRatio) {
    // Drawn in device pixels: 16×16 at ratio 2.0 gives 32×32, and the ratio set afterwards lays it
    // out as 16×16. The key writes the colour's ARGB as eight zero-padded hex digits and reads the
    // name as Latin-1.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    const QString key = QStringLiteral("quillary-symbol/%1/%2x%3/%4")
                            .arg(QLatin1String(name.data(), static_cast<qsizetype>(name.size())))
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    pixmap = symbolPixmap(name, pixels, color);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

}  // namespace quillary::ui
