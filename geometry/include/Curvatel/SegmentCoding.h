#pragma once

#include "Curvatel/Segment.h"
#include "platform/formats/Codable.h"
#include "platform/formats/GeometryCoding.h"

// The coded form of segments, for any encoder and decoder of the coding layer.
//
// A segment kind is a keyed object: "_startPoint" (only when present; missing or null reads
// as absent), then its points under "controlPoint", "control1", "control2" and "endPoint",
// each a point's standard [x, y]. A Segment is an object with exactly one key, the name of
// its case ("moveTo", "addLineTo", "addQuadCurveTo", "addCurveTo", "close"), holding
// {"_0": payload}. Reading a Segment whose object holds none or several of the case keys
// (other keys are not counted) fails with DecodingError::typeMismatch for "Segment" and
// "Invalid number of keys found, expected one.".

namespace platform {

#define CURVATEL_DECLARE_CODING(Type)                           \
    template <>                                                 \
    struct Coding<Type> {                                       \
        static void encode(const Type& value, Encoder& encoder); \
        static Type decode(const Decoder& decoder);             \
    };

CURVATEL_DECLARE_CODING(curvatel::MoveSegment)
CURVATEL_DECLARE_CODING(curvatel::LineSegment)
CURVATEL_DECLARE_CODING(curvatel::CloseSegment)
CURVATEL_DECLARE_CODING(curvatel::QuadCurve)
CURVATEL_DECLARE_CODING(curvatel::CubicCurve)
CURVATEL_DECLARE_CODING(curvatel::Segment)

#undef CURVATEL_DECLARE_CODING

}  // namespace platform
