#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "Corvalo/DirectionalMeasurement.h"

namespace corvalo {

// Lengths for the four edges, leading and trailing following the layout direction.
struct DirectionalEdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static const DirectionalEdgeInsets zero;
    static const DirectionalEdgeInsets eight;
    static const DirectionalEdgeInsets sixteen;

    friend bool operator==(const DirectionalEdgeInsets&, const DirectionalEdgeInsets&) = default;
};

enum class LayoutEdge { top, leading, bottom, trailing };

// One edge of a widget, or of its safe area (the part inside its contents margins).
struct LayoutAnchor {
    QPointer<QWidget> widget;
    LayoutEdge edge = LayoutEdge::top;
    bool safeArea = false;
};

// first = second + constant, along the edges' axis; with leading and trailing a positive
// constant points towards the trailing side. Active, it places whichever of its widgets lies
// inside the other (a child, or a descendant further down) within that widget's parent; between
// two active constraints on one edge of a widget the higher priority wins, and of two of one
// priority the earlier activated. A constraint whose widget leaves that parent places nothing
// until it comes back. A length that no active constraint gives (a widget pinned by its top
// alone) stays the widget's own, and only a widget that was never sized takes its size hint's;
// positions and lengths are held within what a widget's geometry holds (QWIDGETSIZE_MAX either
// way), whatever the constants.
// Held by std::shared_ptr; while active, the parent of the widget it places holds it too, until
// either of its widgets (or that parent) is destroyed, which deactivates it.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    LayoutConstraint(LayoutAnchor first, LayoutAnchor second, double constant,
                     LayoutPriority priority = 1000)
        : first_(std::move(first)),
          second_(std::move(second)),
          constant_(constant),
          priority_(priority) {}

    const LayoutAnchor& firstAnchor() const { return first_; }
    const LayoutAnchor& secondAnchor() const { return second_; }
    double constant() const { return constant_; }
    LayoutPriority priority() const { return priority_; }
    // On an active constraint, lays out again.
    void setPriority(LayoutPriority priority);
    bool isActive() const { return active_; }
    // Activating, deactivating (wherever its widgets are by then) and changing the priority ask
    // for a layout, which runs once per turn of the event loop for any number of changes, with
    // Qt's own layout requests (QCoreApplication::sendPostedEvents(nullptr,
    // QEvent::LayoutRequest) runs it at once); a change of the parent's size, margins or
    // layout direction, or of the other widget's when it is further up, lays out again.
    // Activating throws std::logic_error unless one widget lies inside the other and both
    // edges lie along one axis (top and bottom, or leading and trailing).
    void setActive(bool active);

private:
    LayoutAnchor first_;
    LayoutAnchor second_;
    double constant_;
    LayoutPriority priority_;
    bool active_ = false;
    // What places it while it is active.
    QPointer<QObject> engine_;
};

using LayoutConstraints = std::vector<std::shared_ptr<LayoutConstraint>>;

// Sets the priority and hands back the same constraint.
std::shared_ptr<LayoutConstraint> withPriority(std::shared_ptr<LayoutConstraint> constraint,
                                               LayoutPriority priority);

// The constraints that pin subview inside container, in the order top, leading, bottom,
// trailing, for the edges that `directions` selects: each edge of the subview lies its inset
// inside the container's safe area (where `safeAreaDirections` says create) or its bounds.
// They are made with the given priorities and not activated. The subview stops being placed by
// its own geometry ("translatesAutoresizingMaskIntoConstraints" turns false) in any case; it is
// not added to the container.
LayoutConstraints constrain(QWidget* container, QWidget* subview,
                            DirectionalEdgeInsets inset = DirectionalEdgeInsets::zero,
                            DirectionalToggles safeAreaDirections = directions::all,
                            DirectionalPriorities priorities = priorities::required,
                            DirectionalToggles directions = directions::all);

// Activates them all.
void activate(const LayoutConstraints& constraints);

// Whether the widget is still placed by its own geometry rather than by constraints.
bool translatesAutoresizingMaskIntoConstraints(const QWidget* widget);

}  // namespace corvalo
