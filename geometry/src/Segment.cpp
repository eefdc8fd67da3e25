#include "Curvatel/Segment.h"

namespace curvatel {

std::optional<CGPoint> Segment::_startPoint() const {
    return std::visit([](const auto& s) { return s._startPoint(); }, payload_);
}

CGPoint Segment::endPoint() const {
    return std::visit([](const auto& s) { return s.endPoint(); }, payload_);
}

double Segment::length() const {
    return std::visit([](const auto& s) { return s.length(); }, payload_);
}

std::string Segment::svgString() const {
    return std::visit([](const auto& s) { return s.svgString(); }, payload_);
}

std::pair<Segment, Segment> Segment::split(double t) const {
    return std::visit(
        [t](const auto& s) {
            auto halves = s.split(t);
            return std::pair<Segment, Segment>{Segment(Payload(std::move(halves.first))),
                                               Segment(Payload(std::move(halves.second)))};
        },
        payload_);
}

std::optional<CGPoint> Segment::percentAlongCurve(double f) const {
    return std::visit([f](const auto& s) { return s.percentAlongCurve(f); }, payload_);
}

std::string Segment::description() const {
    return "Segment." + std::visit([](const auto& s) { return s.description(); }, payload_);
}

std::string Segment::debugDescription() const {
    return "Segment." +
           std::visit([](const auto& s) { return s.debugDescription(); }, payload_);
}

static_assert(SegmentProtocol<MoveSegment> && SegmentProtocol<LineSegment> &&
              SegmentProtocol<CloseSegment> && SegmentProtocol<QuadCurve> &&
              SegmentProtocol<CubicCurve> && SegmentProtocol<Segment>);

}  // namespace curvatel
