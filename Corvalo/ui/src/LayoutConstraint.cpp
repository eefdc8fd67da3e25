#include "CorvaloUI/LayoutConstraint.h"

#include <QEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

namespace corvalo {

const DirectionalEdgeInsets DirectionalEdgeInsets::zero{0, 0, 0, 0};
const DirectionalEdgeInsets DirectionalEdgeInsets::eight{8, 8, 8, 8};
const DirectionalEdgeInsets DirectionalEdgeInsets::sixteen{16, 16, 16, 16};

namespace {

constexpr const char* kTranslatesProperty = "translatesAutoresizingMaskIntoConstraints";
constexpr const char* kEngineName = "corvalo-constraint-engine";

// Places the children of one widget by the active constraints between them and it. It lives as
// a child object of that widget and watches it for changes of size, margins and direction.
class ConstraintEngine final : public QObject {
public:
    explicit ConstraintEngine(QWidget* container) : QObject(container), container_(container) {
        setObjectName(kEngineName);
        container->installEventFilter(this);
    }

    static ConstraintEngine* of(QWidget* container) {
        // Found by name: without a meta-object of its own, a lookup by type would match any
        // child object.
        for (QObject* child : container->children()) {
            if (child->objectName() == kEngineName) {
                if (auto* engine = dynamic_cast<ConstraintEngine*>(child)) return engine;
            }
        }
        return new ConstraintEngine(container);
    }

    // The widget keeps its active constraints alive, as the constraints' owner may drop them.
    void add(std::shared_ptr<LayoutConstraint> constraint) {
        constraints_.push_back(std::move(constraint));
        layOut();
    }
    void remove(const LayoutConstraint* constraint) {
        std::erase_if(constraints_, [&](const auto& held) { return held.get() == constraint; });
        layOut();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == container_ &&
            (event->type() == QEvent::Resize || event->type() == QEvent::ContentsRectChange ||
             event->type() == QEvent::LayoutDirectionChange)) {
            layOut();
        }
        return false;
    }

private:
    // A position along an axis in the layout's own direction: x from the leading side for the
    // horizontal axis, y from the top for the vertical one.
    double edgeOf(const QRect& rect, LayoutEdge edge, bool rightToLeft, double width) const {
        switch (edge) {
            case LayoutEdge::top:
                return rect.top();
            case LayoutEdge::bottom:
                return rect.top() + rect.height();
            case LayoutEdge::leading:
                return rightToLeft ? width - (rect.left() + rect.width()) : rect.left();
            case LayoutEdge::trailing:
                return rightToLeft ? width - rect.left() : rect.left() + rect.width();
        }
        return 0;
    }

    QRect rectOf(const LayoutAnchor& anchor) const {
        return anchor.safeArea ? container_->contentsRect() : container_->rect();
    }

    void layOut() {
        const bool rightToLeft = container_->layoutDirection() == Qt::RightToLeft;
        const double width = container_->width();
        struct Chosen {
            double position;
            LayoutPriority priority;
        };
        std::map<QWidget*, std::map<LayoutEdge, Chosen>> placements;
        for (const auto& constraint : constraints_) {
            const LayoutAnchor& first = constraint->firstAnchor();
            const LayoutAnchor& second = constraint->secondAnchor();
            const bool childFirst = first.widget && first.widget != container_.data();
            const LayoutAnchor& child = childFirst ? first : second;
            const LayoutAnchor& parent = childFirst ? second : first;
            if (!child.widget || child.widget->parentWidget() != container_ ||
                parent.widget != container_) {
                continue;
            }
            // first = second + constant, solved for the child's edge.
            const double parentEdge = edgeOf(rectOf(parent), parent.edge, rightToLeft, width);
            const double position = childFirst ? parentEdge + constraint->constant()
                                               : parentEdge - constraint->constant();
            auto& edges = placements[child.widget.data()];
            auto found = edges.find(child.edge);
            if (found == edges.end() || constraint->priority() > found->second.priority) {
                edges[child.edge] = Chosen{position, constraint->priority()};
            }
        }
        for (auto& [child, edges] : placements) {
            place(child, edges, rightToLeft, width);
        }
    }

    template <class Edges>
    void place(QWidget* child, const Edges& edges, bool rightToLeft, double width) {
        auto at = [&](LayoutEdge edge) -> std::optional<double> {
            auto found = edges.find(edge);
            return found == edges.end() ? std::nullopt : std::optional(found->second.position);
        };
        QSize size = child->size();
        if (size.isEmpty()) size = child->sizeHint().expandedTo(QSize(0, 0));
        // A span from its two ends, or from one end and the child's own length.
        auto span = [](std::optional<double> start, std::optional<double> end, double current,
                       double length) -> std::pair<double, double> {
            if (start && end) return {*start, std::max(0.0, *end - *start)};
            if (start) return {*start, length};
            if (end) return {*end - length, length};
            return {current, length};
        };
        const double currentLeading =
            rightToLeft ? width - (child->x() + child->width()) : child->x();
        auto [y, height] =
            span(at(LayoutEdge::top), at(LayoutEdge::bottom), child->y(), size.height());
        auto [leading, childWidth] =
            span(at(LayoutEdge::leading), at(LayoutEdge::trailing), currentLeading, size.width());
        const double x = rightToLeft ? width - leading - childWidth : leading;
        child->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                           static_cast<int>(std::lround(childWidth)),
                           static_cast<int>(std::lround(height)));
    }

    QPointer<QWidget> container_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
};

// The widget whose children the constraint places: the parent of the other anchor's widget.
QWidget* containerOf(const LayoutConstraint& constraint) {
    QWidget* first = constraint.firstAnchor().widget;
    QWidget* second = constraint.secondAnchor().widget;
    if (first && second && second->parentWidget() == first) return first;
    if (first && second && first->parentWidget() == second) return second;
    return nullptr;
}

}  // namespace

void LayoutConstraint::setActive(bool active) {
    if (active == active_) return;
    QWidget* container = containerOf(*this);
    active_ = active;
    if (!container) return;  // nothing to place until the widgets are parent and child
    if (active) {
        std::shared_ptr<LayoutConstraint> self = weak_from_this().lock();
        if (!self) {
            active_ = false;
            throw std::logic_error("a layout constraint must be held by a shared_ptr to be active");
        }
        ConstraintEngine::of(container)->add(std::move(self));
    } else {
        ConstraintEngine::of(container)->remove(this);
    }
}

std::shared_ptr<LayoutConstraint> withPriority(std::shared_ptr<LayoutConstraint> constraint,
                                               LayoutPriority priority) {
    constraint->setPriority(priority);
    return constraint;
}

LayoutConstraints constrain(QWidget* container, QWidget* subview, DirectionalEdgeInsets inset,
                            DirectionalToggles safeAreaDirections, DirectionalPriorities priorities,
                            DirectionalToggles directions) {
    subview->setProperty(kTranslatesProperty, false);
    LayoutConstraints constraints;
    auto edge = [&](LayoutEdge which, DirectionalToggleOption wanted, DirectionalToggleOption safe,
                    double constant, LayoutPriority priority, bool subviewFirst) {
        if (wanted != DirectionalToggleOption::create) return;
        LayoutAnchor own{subview, which, false};
        LayoutAnchor theirs{container, which, safe == DirectionalToggleOption::create};
        constraints.push_back(
            subviewFirst ? std::make_shared<LayoutConstraint>(own, theirs, constant, priority)
                         : std::make_shared<LayoutConstraint>(theirs, own, constant, priority));
    };
    edge(LayoutEdge::top, directions.top, safeAreaDirections.top, inset.top, priorities.top, true);
    edge(LayoutEdge::leading, directions.leading, safeAreaDirections.leading, inset.leading,
         priorities.leading, true);
    edge(LayoutEdge::bottom, directions.bottom, safeAreaDirections.bottom, inset.bottom,
         priorities.bottom, false);
    edge(LayoutEdge::trailing, directions.trailing, safeAreaDirections.trailing, inset.trailing,
         priorities.trailing, false);
    return constraints;
}

void activate(const LayoutConstraints& constraints) {
    for (const auto& constraint : constraints) constraint->setActive(true);
}

bool translatesAutoresizingMaskIntoConstraints(const QWidget* widget) {
    QVariant value = widget->property(kTranslatesProperty);
    return !value.isValid() || value.toBool();
}

}  // namespace corvalo
