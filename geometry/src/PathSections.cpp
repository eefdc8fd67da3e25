#include "Curvatel/PathSections.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "SegmentText.h"

namespace curvatel {

namespace {

double clampFraction(double f) {
    if (f > 1) return 1;
    if (!(f >= 0)) return 0;
    return f;
}

// Parameters of the sampling walk: the count (negative as 0) and the step 1 / count.
struct Sampling {
    std::int64_t count;
    double step;
};

Sampling sampling() {
    const std::int64_t n = std::max<std::int64_t>(0, PathSection::curveResolution.load());
    return {n, 1.0 / static_cast<double>(n)};
}

}  // namespace

std::optional<CGPoint> PathElement::point() const {
    return std::visit(
        [](const auto& e) -> std::optional<CGPoint> {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Close>) {
                return std::nullopt;
            } else {
                return e.point;
            }
        },
        value_);
}

std::vector<PathElement> elements(const platform::CGPath& path) {
    using Type = platform::CGPathElementType;
    std::vector<PathElement> list;
    path.applyWithBlock([&list](const platform::CGPathElement& element) {
        const auto& p = element.points;
        switch (element.type) {
            case Type::moveToPoint:
                list.push_back(PathElement::moveTo(p[0]));
                break;
            case Type::addLineToPoint:
                list.push_back(PathElement::addLineTo(p[0]));
                break;
            case Type::addQuadCurveToPoint:
                list.push_back(PathElement::addQuadCurveTo(p[1], p[0]));
                break;
            case Type::addCurveToPoint:
                list.push_back(PathElement::addCurveTo(p[2], p[0], p[1]));
                break;
            case Type::closeSubpath:
                list.push_back(PathElement::close());
                break;
            default:
                std::cout << "Unknown path element type: " << platform::describe(element.type)
                          << ' ' << static_cast<std::int32_t>(element.type) << std::endl;
                break;
        }
    });
    return list;
}

PathSections sections(const platform::CGPath& path) {
    PathSections list;
    for (auto& element : elements(path)) {
        auto section = std::make_shared<PathSection>(std::move(element));
        if (!list.empty()) {
            section->previous_ = list.back();
            list.back()->next_ = section;
        }
        list.push_back(std::move(section));
    }
    return list;
}

PathSection::~PathSection() {
    std::shared_ptr<PathSection> successor = std::move(next_);
    while (successor && successor.use_count() == 1) {
        std::shared_ptr<PathSection> after = std::move(successor->next_);
        successor.reset();  // its own chain is empty now, so this does not recurse
        successor = std::move(after);
    }
}

std::optional<CGPoint> PathSection::startPoint() const {
    const auto predecessor = previous_.lock();
    if (!predecessor) return std::nullopt;
    return predecessor->element().point();
}

std::optional<CGPoint> PathSection::pointAlongCurve(double t) const {
    const auto s = startPoint();
    if (!s) return std::nullopt;
    return std::visit(
        [&s, t](const auto& e) -> std::optional<CGPoint> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, PathElement::AddLineTo>) {
                return detail::lerp(*s, e.point, detail::clampStraight(t));
            } else if constexpr (std::is_same_v<E, PathElement::AddQuadCurveTo>) {
                const double u = 1 - t;
                const double a = u * u;
                const double b = 2 * u * t;
                const double c = t * t;
                return CGPoint{a * s->x + b * e.controlPoint.x + c * e.point.x,
                               a * s->y + b * e.controlPoint.y + c * e.point.y};
            } else if constexpr (std::is_same_v<E, PathElement::AddCurveTo>) {
                const double u = 1 - t;
                const double a = u * u * u;
                const double b = 3 * u * u * t;
                const double c = 3 * u * t * t;
                const double d = t * t * t;
                return CGPoint{
                    a * s->x + b * e.controlPoint1.x + c * e.controlPoint2.x + d * e.point.x,
                    a * s->y + b * e.controlPoint1.y + c * e.controlPoint2.y + d * e.point.y};
            } else {
                return std::nullopt;
            }
        },
        element_.value());
}

double PathSection::length() const {
    const auto s = startPoint();
    if (!s) return 0;
    return std::visit(
        [this, &s](const auto& e) -> double {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, PathElement::AddLineTo>) {
                return detail::pointDistance(*s, e.point);
            } else if constexpr (std::is_same_v<E, PathElement::AddQuadCurveTo> ||
                                 std::is_same_v<E, PathElement::AddCurveTo>) {
                const auto [n, step] = sampling();
                double sum = 0;
                for (std::int64_t i = 0; i < n; ++i) {
                    const double t = static_cast<double>(i) * step;
                    const auto a = pointAlongCurve(t);
                    const auto b = pointAlongCurve(t + step);
                    if (a && b) sum = sum + detail::pointDistance(*a, *b);
                }
                return sum;
            } else {
                return 0;
            }
        },
        element_.value());
}

std::optional<CGPoint> PathSection::pointAlongCurveAtPercent(
    double f, std::optional<double> precalculatedLength) const {
    if (!startPoint()) {
        if (const auto* move = std::get_if<PathElement::MoveTo>(&element_.value())) {
            return move->point;
        }
        return std::nullopt;
    }
    const double target = clampFraction(f) * precalculatedLength.value_or(length());

    const auto [n, step] = sampling();
    double acc = 0;
    double last = 0;
    std::int64_t k = -1;
    for (std::int64_t i = 0; acc < target && i < n; ++i) {
        const double t = static_cast<double>(i) * step;
        const auto a = pointAlongCurve(t);
        const auto b = pointAlongCurve(t + step);
        last = a && b ? detail::pointDistance(*a, *b) : 0;
        acc = acc + last;
        k = i;
    }

    const double t = static_cast<double>(k) * step;
    const auto a = pointAlongCurve(t);
    const auto b = pointAlongCurve(t + step);
    if (!a || !b) return std::nullopt;
    double r = (target - (acc - last)) / last;
    if (std::isnan(r)) {
        r = 1;
    } else {
        r = std::clamp(r, 0.0, 1.0);
    }
    return detail::lerp(*a, *b, r);
}

double length(const PathSections& sections) {
    double sum = 0;
    for (const auto& section : sections) {
        sum = sum + section->length();
    }
    return sum;
}

std::optional<CGPoint> pointAlongPath(const platform::CGPath& path, double f,
                                      std::optional<double> precalculatedLength) {
    const PathSections list = sections(path);
    const double total = precalculatedLength.value_or(length(list));
    if (list.empty()) return std::nullopt;
    const double target = clampFraction(f) * total;
    double acc = 0;
    for (const auto& section : list) {
        const double sectionLength = section->length();
        acc = acc + sectionLength;
        if (target <= acc) {
            const double local =
                sectionLength == 0 ? 0 : (target - (acc - sectionLength)) / sectionLength;
            return section->pointAlongCurveAtPercent(local);
        }
    }
    return std::nullopt;
}

}  // namespace curvatel
