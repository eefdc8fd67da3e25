/*
 * Returns a callback that reports, on each call, the pointer's current work area as an integer Qt
 * rectangle, or nothing when there is no pointer, no work area or no whole-pixel interior.
 */
#include "QuillaryUI/PointerArea.h"

#include <cmath>

namespace quillary::ui {

corvalo::OpeningArea pointerWorkArea(std::shared_ptr<const platform::Pointer> pointer) {
    return [pointer = std::move(pointer)]() -> std::optional<QRect> {
        if (!pointer) return std::nullopt;
        const std::optional<platform::CGRect> area = pointer->place().workArea;
        if (!area) return std::nullopt;
        // Rounds inwards so the rectangle stays inside the area; for example, x from 10.5 to 100.2
        // gives left 11 and width 100 - 11 = 89.
        const QPoint topLeft(static_cast<int>(std::ceil(area->minX())),
                             static_cast<int>(std::ceil(area->minY())));
        const QPoint end(static_cast<int>(std::floor(area->maxX())),
                         static_cast<int>(std::floor(area->maxY())));
        if (end.x() <= topLeft.x() || end.y() <= topLeft.y()) return std::nullopt;
        return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
    };
}

}  // namespace quillary::ui
