#include "Curvatel/SegmentCoding.h"

#include <array>
#include <string_view>

namespace platform {

namespace {

using curvatel::CGPoint;

template <class Straight>
void encodeStraight(const Straight& segment, Encoder& encoder) {
    auto container = encoder.container();
    container.encodeIfPresent(segment._startPoint(), "_startPoint");
    container.encode(segment.endPoint(), "endPoint");
}

template <class Straight>
Straight decodeStraight(const Decoder& decoder) {
    const auto container = decoder.container();
    const auto start = container.decodeIfPresent<CGPoint>("_startPoint");
    const auto end = container.decode<CGPoint>("endPoint");
    return Straight(start, end);
}

using Case = curvatel::Segment::Case;

// The case names, in case order.
constexpr std::array<std::string_view, 5> kCaseNames{"moveTo", "addLineTo", "addQuadCurveTo",
                                                     "addCurveTo", "close"};

}  // namespace

void Coding<curvatel::MoveSegment>::encode(const curvatel::MoveSegment& value, Encoder& encoder) {
    encodeStraight(value, encoder);
}

curvatel::MoveSegment Coding<curvatel::MoveSegment>::decode(const Decoder& decoder) {
    return decodeStraight<curvatel::MoveSegment>(decoder);
}

void Coding<curvatel::LineSegment>::encode(const curvatel::LineSegment& value, Encoder& encoder) {
    encodeStraight(value, encoder);
}

curvatel::LineSegment Coding<curvatel::LineSegment>::decode(const Decoder& decoder) {
    return decodeStraight<curvatel::LineSegment>(decoder);
}

void Coding<curvatel::CloseSegment>::encode(const curvatel::CloseSegment& value,
                                            Encoder& encoder) {
    encodeStraight(value, encoder);
}

curvatel::CloseSegment Coding<curvatel::CloseSegment>::decode(const Decoder& decoder) {
    return decodeStraight<curvatel::CloseSegment>(decoder);
}

void Coding<curvatel::QuadCurve>::encode(const curvatel::QuadCurve& value, Encoder& encoder) {
    auto container = encoder.container();
    container.encodeIfPresent(value._startPoint(), "_startPoint");
    container.encode(value.controlPoint(), "controlPoint");
    container.encode(value.endPoint(), "endPoint");
}

curvatel::QuadCurve Coding<curvatel::QuadCurve>::decode(const Decoder& decoder) {
    const auto container = decoder.container();
    const auto start = container.decodeIfPresent<CGPoint>("_startPoint");
    const auto control = container.decode<CGPoint>("controlPoint");
    const auto end = container.decode<CGPoint>("endPoint");
    return curvatel::QuadCurve(start, control, end);
}

void Coding<curvatel::CubicCurve>::encode(const curvatel::CubicCurve& value, Encoder& encoder) {
    auto container = encoder.container();
    container.encodeIfPresent(value._startPoint(), "_startPoint");
    container.encode(value.control1(), "control1");
    container.encode(value.control2(), "control2");
    container.encode(value.endPoint(), "endPoint");
}

curvatel::CubicCurve Coding<curvatel::CubicCurve>::decode(const Decoder& decoder) {
    const auto container = decoder.container();
    const auto start = container.decodeIfPresent<CGPoint>("_startPoint");
    const auto control1 = container.decode<CGPoint>("control1");
    const auto control2 = container.decode<CGPoint>("control2");
    const auto end = container.decode<CGPoint>("endPoint");
    return curvatel::CubicCurve(start, control1, control2, end);
}

void Coding<curvatel::Segment>::encode(const curvatel::Segment& value, Encoder& encoder) {
    auto container = encoder.container();
    auto payload = container.nestedContainer(kCaseNames[static_cast<std::size_t>(value.kind())]);
    std::visit([&payload](const auto& segment) { payload.encode(segment, "_0"); }, value.curve());
}

curvatel::Segment Coding<curvatel::Segment>::decode(const Decoder& decoder) {
    const auto container = decoder.container();
    std::size_t found = 0;
    std::size_t index = 0;
    for (const std::string& key : container.allKeys()) {
        for (std::size_t i = 0; i < kCaseNames.size(); ++i) {
            if (key == kCaseNames[i]) {
                ++found;
                index = i;
            }
        }
    }
    if (found != 1) {
        throw DecodingError::typeMismatch(
            "Segment", {container.codingPath(), "Invalid number of keys found, expected one."});
    }
    const auto payload = container.nestedContainer(kCaseNames[index]);
    switch (static_cast<Case>(index)) {
        case Case::moveTo:
            return curvatel::Segment::moveTo(payload.decode<curvatel::MoveSegment>("_0"));
        case Case::addLineTo:
            return curvatel::Segment::addLineTo(payload.decode<curvatel::LineSegment>("_0"));
        case Case::addQuadCurveTo:
            return curvatel::Segment::addQuadCurveTo(payload.decode<curvatel::QuadCurve>("_0"));
        case Case::addCurveTo:
            return curvatel::Segment::addCurveTo(payload.decode<curvatel::CubicCurve>("_0"));
        case Case::close:
            break;
    }
    return curvatel::Segment::close(payload.decode<curvatel::CloseSegment>("_0"));
}

}  // namespace platform
