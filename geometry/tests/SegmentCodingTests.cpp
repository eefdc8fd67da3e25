#include "Curvatel/SegmentCoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"

namespace {

using curvatel::CGPoint;
using curvatel::CloseSegment;
using curvatel::CubicCurve;
using curvatel::LineSegment;
using curvatel::MoveSegment;
using curvatel::QuadCurve;
using curvatel::Segment;
using platform::DecodingError;
using platform::PropertyListArray;
using platform::PropertyListDictionary;
using platform::PropertyListValue;

PropertyListValue point(double x, double y) { return PropertyListArray{x, y}; }

PropertyListValue encode(const Segment& segment) {
    return platform::PropertyListEncoder{}.encodeToPropertyList(segment);
}

Segment decode(const PropertyListValue& value) {
    return platform::PropertyListDecoder{}.decodeFromPropertyList<Segment>(value);
}

TEST(SegmentCoding, OneCaseKeyHoldingThePayloadUnderUnderscoreZero) {
    struct Case {
        Segment segment;
        PropertyListValue coded;
    };
    const std::vector<Case> cases{
        {Segment::addLineTo(LineSegment(CGPoint{0, 0}, {10, 5})),
         PropertyListDictionary{
             {"addLineTo",
              PropertyListDictionary{
                  {"_0", PropertyListDictionary{{"_startPoint", point(0, 0)},
                                                {"endPoint", point(10, 5)}}}}}}},
        {Segment::moveTo(MoveSegment(std::nullopt, {1, 2})),
         PropertyListDictionary{
             {"moveTo",
              PropertyListDictionary{{"_0", PropertyListDictionary{{"endPoint", point(1, 2)}}}}}}},
        {Segment::close(CloseSegment(CGPoint{3, 4}, {0, 0})),
         PropertyListDictionary{
             {"close", PropertyListDictionary{
                           {"_0", PropertyListDictionary{{"_startPoint", point(3, 4)},
                                                         {"endPoint", point(0, 0)}}}}}}},
        {Segment::addQuadCurveTo(QuadCurve(CGPoint{0, 0}, {1, 2}, {3, 4})),
         PropertyListDictionary{
             {"addQuadCurveTo",
              PropertyListDictionary{
                  {"_0", PropertyListDictionary{{"_startPoint", point(0, 0)},
                                                {"controlPoint", point(1, 2)},
                                                {"endPoint", point(3, 4)}}}}}}},
        {Segment::addCurveTo(CubicCurve(std::nullopt, {1, 1}, {2, 1}, {3, 0.5})),
         PropertyListDictionary{
             {"addCurveTo",
              PropertyListDictionary{{"_0", PropertyListDictionary{{"control1", point(1, 1)},
                                                                   {"control2", point(2, 1)},
                                                                   {"endPoint", point(3, 0.5)}}}}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.segment), c.coded) << c.segment.debugDescription();
        EXPECT_EQ(decode(c.coded), c.segment) << c.segment.debugDescription();
    }

    // Round trip through the bytes as well.
    const Segment curve = Segment::addCurveTo(CubicCurve(CGPoint{0.1, -2}, {1, 1}, {2, 1}, {3, 0}));
    const auto bytes = platform::PropertyListEncoder{}.encode(curve);
    EXPECT_EQ(platform::PropertyListDecoder{}.decode<Segment>(bytes), curve);
}

TEST(SegmentCoding, ReadingToleratesIntegersNullStartsAndForeignKeys) {
    const PropertyListValue coded = PropertyListDictionary{
        {"comment", "not a case"},
        {"addLineTo",
         PropertyListDictionary{
             {"_0", PropertyListDictionary{{"_startPoint", "$null"},
                                           {"endPoint", PropertyListArray{10, 5}}}}}}};
    EXPECT_EQ(decode(coded), Segment::addLineTo(LineSegment(std::nullopt, {10, 5})));
}

TEST(SegmentCoding, NotExactlyOneCaseKeyIsATypeMismatch) {
    const PropertyListValue move = PropertyListDictionary{
        {"_0", PropertyListDictionary{{"endPoint", point(1, 2)}}}};
    const std::vector<PropertyListValue> bad{
        PropertyListDictionary{},
        PropertyListDictionary{{"lineTo", move}},
        PropertyListDictionary{{"moveTo", move}, {"close", move}},
    };
    for (const auto& value : bad) {
        try {
            decode(value);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.context().debugDescription,
                      "Invalid number of keys found, expected one.");
            EXPECT_TRUE(error.codingPath().empty());
        }
    }
}

TEST(SegmentCoding, MissingKeysAndMalformedPointsUseTheDecodersErrors) {
    struct Case {
        PropertyListValue coded;
        DecodingError::Kind kind;
    };
    const std::vector<Case> cases{
        {PropertyListDictionary{{"moveTo", PropertyListDictionary{}}},
         DecodingError::Kind::keyNotFound},
        {PropertyListDictionary{
             {"moveTo", PropertyListDictionary{{"_0", PropertyListDictionary{
                                                          {"_startPoint", point(0, 0)}}}}}},
         DecodingError::Kind::keyNotFound},
        {PropertyListDictionary{
             {"addLineTo",
              PropertyListDictionary{{"_0", PropertyListDictionary{{"endPoint", "far"}}}}}},
         DecodingError::Kind::typeMismatch},
        {PropertyListDictionary{
             {"addLineTo", PropertyListDictionary{{"_0", PropertyListDictionary{
                                                             {"endPoint",
                                                              PropertyListArray{1, "y"}}}}}}},
         DecodingError::Kind::typeMismatch},
        {PropertyListDictionary{
             {"addLineTo", PropertyListDictionary{{"_0", PropertyListDictionary{
                                                             {"endPoint", PropertyListArray{1}}}}}}},
         DecodingError::Kind::valueNotFound},
        {PropertyListDictionary{
             {"addQuadCurveTo",
              PropertyListDictionary{{"_0", PropertyListDictionary{{"endPoint", point(1, 1)}}}}}},
         DecodingError::Kind::keyNotFound},
    };
    for (const auto& c : cases) {
        try {
            decode(c.coded);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.description();
        }
    }
}

}  // namespace
