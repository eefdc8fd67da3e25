#include "Curvatel/PathSegments.h"

#include <iostream>

namespace curvatel {

std::vector<Segment> segments(const platform::CGPath& path) {
    using Type = platform::CGPathElementType;
    std::vector<Segment> list;
    std::optional<CGPoint> subpathStart;
    path.applyWithBlock([&](const platform::CGPathElement& element) {
        const std::optional<CGPoint> last =
            list.empty() ? std::nullopt : std::optional<CGPoint>(list.back().endPoint());
        const auto& p = element.points;
        switch (element.type) {
            case Type::moveToPoint:
            case Type::addLineToPoint:
            case Type::addQuadCurveToPoint:
            case Type::addCurveToPoint:
                if (!subpathStart) subpathStart = last;
                break;
            case Type::closeSubpath:
                break;
            default:
                std::cout << "Unknown path element type: " << platform::describe(element.type)
                          << ' ' << static_cast<std::int32_t>(element.type) << std::endl;
                return;
        }
        switch (element.type) {
            case Type::moveToPoint:
                list.push_back(Segment::moveTo(MoveSegment(last, p[0])));
                break;
            case Type::addLineToPoint:
                list.push_back(Segment::addLineTo(LineSegment(last, p[0])));
                break;
            case Type::addQuadCurveToPoint:
                list.push_back(Segment::addQuadCurveTo(QuadCurve(last, p[0], p[1])));
                break;
            case Type::addCurveToPoint:
                list.push_back(Segment::addCurveTo(CubicCurve(last, p[0], p[1], p[2])));
                break;
            default: {
                const CGPoint end = subpathStart.value_or(CGPoint{0, 0});
                subpathStart.reset();
                list.push_back(Segment::close(CloseSegment(last, end)));
                break;
            }
        }
    });
    return list;
}

double length(const std::vector<Segment>& segments) {
    double sum = 0;
    for (const auto& s : segments) {
        sum = sum + s.length();
    }
    return sum;
}

double length(const platform::CGPath& path) { return length(segments(path)); }

std::string svgString(const platform::CGPath& path) {
    std::string out;
    bool first = true;
    for (const auto& s : segments(path)) {
        if (!first) out += ' ';
        out += s.svgString();
        first = false;
    }
    return out;
}

std::optional<CGPoint> percentAlongPath(const platform::CGPath& path, double p) {
    std::vector<SegmentLength<Segment>> pairs;
    for (auto& s : segments(path)) {
        const double length = s.length();
        pairs.push_back({std::move(s), length});
    }
    if (p > 1) {
        p = 1;
    } else if (!(p >= 0)) {
        p = 0;
    }
    double total = 0;
    for (const auto& pair : pairs) {
        total = total + pair.length;
    }
    const double target = p * total;

    double acc = 0;
    for (const auto& pair : pairs) {
        const double before = acc;
        acc = acc + pair.length;
        if (acc == target) {
            return pair.segment.endPoint();
        }
        if (target < acc) {
            return pair.segment.percentAlongCurve((target - before) / pair.length);
        }
    }
    return std::nullopt;
}

CGPoint offset(const platform::CGAffineTransform& transform) {
    return {transform.tx, transform.ty};
}

}  // namespace curvatel
