#include "CorvaloUI/LayoutConstraint.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace corvalo {

const DirectionalEdgeInsets DirectionalEdgeInsets::zero{0, 0, 0, 0};
const DirectionalEdgeInsets DirectionalEdgeInsets::eight{8, 8, 8, 8};
const DirectionalEdgeInsets DirectionalEdgeInsets::sixteen{16, 16, 16, 16};

namespace {

constexpr const char* kTranslatesProperty = "translatesAutoresizingMaskIntoConstraints";

// The widget a constraint places (a descendant of the other anchor's widget) and the anchor it
// is placed against, or nothing when neither widget contains the other.
struct Roles {
    const LayoutAnchor* view;
    const LayoutAnchor* against;
    bool viewFirst;
};

bool isVertical(LayoutEdge edge) { return edge == LayoutEdge::top || edge == LayoutEdge::bottom; }

std::optional<Roles> rolesOf(const LayoutAnchor& first, const LayoutAnchor& second) {
    QWidget* a = first.widget;
    QWidget* b = second.widget;
    if (!a || !b || a == b) return std::nullopt;
    if (b->isAncestorOf(a)) return Roles{&first, &second, true};
    if (a->isAncestorOf(b)) return Roles{&second, &first, false};
    return std::nullopt;
}

// Places the children of one widget by the active constraints between them and it or one of
// its ancestors. It lives as a child object of that widget and lays out at most once per turn
// of the event loop, however many constraints change in it: activations, deactivations and
// priority changes ask for a layout, which runs with the layout requests of Qt's own layouts
// (QEvent::LayoutRequest, so QCoreApplication::sendPostedEvents runs it at once). A change of
// the widget's own size, margins or direction lays out at once, as Qt's layouts do.
class ConstraintEngine final : public QObject {
public:
    static ConstraintEngine* of(QWidget* container) {
        auto found = engines().find(container);
        return found != engines().end() ? found->second : new ConstraintEngine(container);
    }

    // Its constraints go inactive with it: nothing is left to place them.
    ~ConstraintEngine() override {
        engines().erase(containerKey_);
        std::list<Entry> entries = std::move(entries_);
        index_.clear();
        for (Entry& entry : entries) entry.constraint->setActive(false);
    }

    // The widget keeps its active constraints alive, as the constraints' owner may drop them,
    // until they are deactivated or one of their widgets is destroyed.
    void add(std::shared_ptr<LayoutConstraint> constraint, QWidget* against) {
        const LayoutConstraint* key = constraint.get();
        entries_.push_back(Entry{std::move(constraint), {}, {}, {}});
        Entry& entry = entries_.back();
        watchChain(entry, against);
        index_[key] = std::prev(entries_.end());
        std::size_t slot = 0;
        for (const LayoutAnchor* anchor : {&key->firstAnchor(), &key->secondAnchor()}) {
            // The container's own end ends this engine too.
            if (anchor->widget != container_) track(anchor->widget, key, entry, slot++);
        }
        requestLayout();
    }

    void remove(const LayoutConstraint* constraint) {
        auto found = index_.find(constraint);
        if (found == index_.end()) return;
        for (const QPointer<QWidget>& widget : found->second->watching) unwatch(widget);
        for (std::size_t slot = 0; slot < 2; ++slot) untrack(*found->second, slot);
        entries_.erase(found->second);
        index_.erase(found);
        requestLayout();
    }

    void requestLayout() {
        if (layoutRequested_ || !container_) return;
        layoutRequested_ = true;
        QCoreApplication::postEvent(container_, new QEvent(QEvent::LayoutRequest));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::ContentsRectChange:
            case QEvent::LayoutDirectionChange:
                if (watched == container_) {
                    layOut();
                } else {
                    requestLayout();
                }
                break;
            case QEvent::LayoutRequest:
                if (watched == container_ && layoutRequested_) layOut();
                break;
            case QEvent::Move:
            case QEvent::ChildAdded:
                requestLayout();
                break;
            case QEvent::ParentChange:
                // The widgets between this one and its constraints' anchors changed.
                rewatch();
                requestLayout();
                break;
            default:
                break;
        }
        return false;
    }

private:
    struct Entry {
        std::shared_ptr<LayoutConstraint> constraint;
        // The widgets whose changes move the anchor as seen from the container: those above
        // it up to the anchor's, and that one.
        std::vector<QPointer<QWidget>> watching;
        // Its widgets whose destruction ends it (the container's aside), each with the place of
        // the constraint in that widget's list.
        std::array<const QObject*, 2> tracked{};
        std::array<std::size_t, 2> places{};
    };

    // The active constraints of a widget, found by its address: by the time it says it is
    // destroyed, the anchors' pointers to it read null. A list, in which each constraint knows
    // its place: a view has a few, and taking one out costs the same however many there are.
    using Tracked = std::vector<const LayoutConstraint*>;

    void track(QWidget* widget, const LayoutConstraint* constraint, Entry& entry, std::size_t slot) {
        auto [found, added] = tracked_.try_emplace(widget);
        if (added) {
            QObject::connect(widget, &QObject::destroyed, this, &ConstraintEngine::widgetDestroyed);
            found->second.reserve(4);
        }
        entry.tracked[slot] = widget;
        entry.places[slot] = found->second.size();
        found->second.push_back(constraint);
    }

    void untrack(Entry& entry, std::size_t slot) {
        const QObject* widget = entry.tracked[slot];
        auto found = widget ? tracked_.find(widget) : tracked_.end();
        if (found == tracked_.end()) return;
        // The last one takes its place.
        Tracked& list = found->second;
        const LayoutConstraint* last = list.back();
        list[entry.places[slot]] = last;
        list.pop_back();
        if (last != entry.constraint.get()) {
            Entry& moved = *index_.at(last);
            moved.places[moved.tracked[0] == widget ? 0 : 1] = entry.places[slot];
        }
        if (list.empty()) {
            QObject::disconnect(widget, &QObject::destroyed, this, &ConstraintEngine::widgetDestroyed);
            tracked_.erase(found);
        }
    }

    // A view that goes takes its constraints with it, as rows of a list come and go: they are
    // deactivated and let go, so that neither layouts nor memory grow with the views gone.
    void widgetDestroyed(QObject* widget) {
        auto found = tracked_.find(widget);
        if (found == tracked_.end()) return;
        const Tracked constraints = std::move(found->second);
        tracked_.erase(found);
        for (const LayoutConstraint* constraint : constraints) {
            auto entry = index_.find(constraint);
            if (entry == index_.end()) continue;
            // Held until it has let go of the engine: the engine may hold the last reference.
            const std::shared_ptr<LayoutConstraint> held = entry->second->constraint;
            held->setActive(false);
        }
    }

    explicit ConstraintEngine(QWidget* container)
        : QObject(container), container_(container), containerKey_(container) {
        engines()[container] = this;
        container->installEventFilter(this);
    }

    // Each engine by its widget: found without scanning the widget's children, however many.
    static std::unordered_map<const QWidget*, ConstraintEngine*>& engines() {
        static std::unordered_map<const QWidget*, ConstraintEngine*> all;
        return all;
    }

    // The container itself is always watched.
    void watchChain(Entry& entry, QWidget* against) {
        if (against == container_) return;
        for (QWidget* widget = container_->parentWidget(); widget; widget = widget->parentWidget()) {
            watch(widget);
            entry.watching.emplace_back(widget);
            if (widget == against) break;
        }
    }

    void watch(QWidget* widget) {
        Watch& watch = watched_[widget];
        // A count left by a widget that has gone since belongs to nobody.
        if (!watch.widget) watch = Watch{widget, 0};
        if (watch.count++ == 0) widget->installEventFilter(this);
    }

    void unwatch(QWidget* widget) {
        if (!widget) return;
        auto found = watched_.find(widget);
        if (found == watched_.end()) return;
        if (--found->second.count == 0) {
            widget->removeEventFilter(this);
            watched_.erase(found);
        }
    }

    void rewatch() {
        for (Entry& entry : entries_) {
            for (const QPointer<QWidget>& widget : entry.watching) unwatch(widget);
            entry.watching.clear();
            if (auto roles = rolesOf(entry.constraint->firstAnchor(), entry.constraint->secondAnchor())) {
                watchChain(entry, roles->against->widget);
            } else {
                watchChain(entry, container_);
            }
        }
    }

    // A position along an axis in the container's own direction: x from the leading side for
    // the horizontal axis, y from the top for the vertical one.
    static double edgeOf(const QRect& rect, LayoutEdge edge, bool rightToLeft, double width) {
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

    // The anchor's rectangle in the container's coordinates.
    QRect rectOf(const LayoutAnchor& anchor) const {
        const QRect rect = anchor.safeArea ? anchor.widget->contentsRect() : anchor.widget->rect();
        if (anchor.widget == container_) return rect;
        return rect.translated(container_->mapFrom(anchor.widget, QPoint(0, 0)));
    }

    void layOut() {
        layoutRequested_ = false;
        if (!container_) return;
        const bool rightToLeft = container_->layoutDirection() == Qt::RightToLeft;
        const double width = container_->width();
        struct Chosen {
            double position;
            LayoutPriority priority;
        };
        std::map<QWidget*, std::map<LayoutEdge, Chosen>> placements;
        for (const Entry& entry : entries_) {
            const LayoutConstraint& constraint = *entry.constraint;
            const auto roles = rolesOf(constraint.firstAnchor(), constraint.secondAnchor());
            // Placed only while it is a child of this widget and the anchor holds this widget.
            if (!roles || roles->view->widget->parentWidget() != container_ ||
                !(roles->against->widget == container_ ||
                  roles->against->widget->isAncestorOf(container_))) {
                continue;
            }
            // first = second + constant, solved for the view's edge.
            const double anchorEdge =
                edgeOf(rectOf(*roles->against), roles->against->edge, rightToLeft, width);
            const double position = roles->viewFirst ? anchorEdge + constraint.constant()
                                                     : anchorEdge - constraint.constant();
            auto& edges = placements[roles->view->widget.data()];
            auto found = edges.find(roles->view->edge);
            if (found == edges.end() || constraint.priority() > found->second.priority) {
                edges[roles->view->edge] = Chosen{position, constraint.priority()};
            }
        }
        for (auto& [child, edges] : placements) {
            place(child, edges, rightToLeft, width);
        }
    }

    template <class Edges>
    static void place(QWidget* child, const Edges& edges, bool rightToLeft, double width) {
        auto at = [&](LayoutEdge edge) -> std::optional<double> {
            auto found = edges.find(edge);
            return found == edges.end() ? std::nullopt : std::optional(found->second.position);
        };
        // A length no constraint gives stays what it is, whatever happened to the other one;
        // only a view that never had a size takes its size hint's.
        const bool neverSized = !child->testAttribute(Qt::WA_Resized);
        const QSize hint = child->sizeHint();
        auto ownLength = [neverSized](int current, int hinted) {
            return neverSized && hinted >= 0 ? hinted : current;
        };
        // A span from its two ends, or from one end and the child's own length.
        auto span = [](std::optional<double> start, std::optional<double> end, double current,
                       double length) -> std::pair<int, int> {
            int extent = toLength(length);
            if (start && end) extent = toLength(*end - *start);
            if (start) return {toPosition(*start), extent};
            if (end) return {toPosition(*end - extent), extent};
            return {toPosition(current), extent};
        };
        const double currentLeading =
            rightToLeft ? width - (child->x() + child->width()) : child->x();
        const auto [y, height] = span(at(LayoutEdge::top), at(LayoutEdge::bottom), child->y(),
                                      ownLength(child->height(), hint.height()));
        const auto [leading, childWidth] =
            span(at(LayoutEdge::leading), at(LayoutEdge::trailing), currentLeading,
                 ownLength(child->width(), hint.width()));
        const int x = rightToLeft ? toPosition(width - leading - childWidth) : leading;
        child->setGeometry(x, y, childWidth, height);
    }

    // What a widget's geometry holds: lengths up to Qt's largest widget size and positions as
    // far either way, so that an edge, a position plus a length, still fits an int.
    static int toLength(double length) {
        if (!(length > 0)) return 0;
        return static_cast<int>(std::lround(std::min(length, double{QWIDGETSIZE_MAX})));
    }
    static int toPosition(double position) {
        if (std::isnan(position)) return 0;
        return static_cast<int>(std::lround(
            std::clamp(position, -double{QWIDGETSIZE_MAX}, double{QWIDGETSIZE_MAX})));
    }

    QPointer<QWidget> container_;
    const QWidget* containerKey_;
    struct Watch {
        QPointer<QWidget> widget;
        int count = 0;
    };

    // In activation order: of two constraints of one priority on one edge, the earlier wins.
    std::list<Entry> entries_;
    std::unordered_map<const LayoutConstraint*, std::list<Entry>::iterator> index_;
    std::unordered_map<QWidget*, Watch> watched_;
    std::unordered_map<const QObject*, Tracked> tracked_;
    bool layoutRequested_ = false;
};

}  // namespace

void LayoutConstraint::setActive(bool active) {
    if (active == active_) return;
    if (!active) {
        // Out of whichever widget placed it, wherever its widgets are now.
        auto* engine = static_cast<ConstraintEngine*>(engine_.data());
        active_ = false;
        engine_ = nullptr;
        if (engine) engine->remove(this);
        return;
    }
    // A position along one axis says nothing about the other.
    if (isVertical(first_.edge) != isVertical(second_.edge)) {
        throw std::logic_error(
            "a layout constraint can relate only edges of one axis: top and bottom, or leading "
            "and trailing");
    }
    const auto roles = rolesOf(first_, second_);
    if (!roles) {
        throw std::logic_error(
            "a layout constraint can be activated only between a widget and one of its "
            "ancestors: add the widget to the other one's hierarchy first");
    }
    std::shared_ptr<LayoutConstraint> self = weak_from_this().lock();
    if (!self) {
        throw std::logic_error("a layout constraint must be held by a shared_ptr to be active");
    }
    ConstraintEngine* engine = ConstraintEngine::of(roles->view->widget->parentWidget());
    active_ = true;
    engine_ = engine;
    engine->add(std::move(self), roles->against->widget);
}

void LayoutConstraint::setPriority(LayoutPriority priority) {
    if (priority == priority_) return;
    priority_ = priority;
    if (auto* engine = static_cast<ConstraintEngine*>(engine_.data())) engine->requestLayout();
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
