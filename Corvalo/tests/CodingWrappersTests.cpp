/*
 * Tests for three coding wrappers. DefaultValueWrapper resolves to its default when unset, encodes
 * an unset value as "$null", compares by both of its fields and has no decode. CodableTransformer
 * turns a Point into binary property list Data and back; it answers nil silently for wrong kinds
 * but prints an error for data that fails to decode. NullCodable decodes a bad field as absent
 * without failing the record, and encodes absence as an explicit "$null".
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "Corvalo/CodableTransformer.h"
#include "Corvalo/DefaultValueWrapper.h"
#include "Corvalo/NullCodable.h"
#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"

namespace {

using corvalo::CodableTransformer;
using corvalo::DefaultValueWrapper;
using corvalo::NullCodable;
using platform::Data;
using platform::PropertyListArray;
using platform::PropertyListDictionary;
using platform::PropertyListValue;

// Point encodes through a keyed container under "x" and "y", and decode reads the same two keys.
struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(x, "x");
        container.encode(y, "y");
    }
    static Point decode(const platform::Decoder& decoder) {
        const auto container = decoder.container();
        return {container.decode<std::int64_t>("x"), container.decode<std::int64_t>("y")};
    }
};

// projectedValue gives the set value or else the default. Equality and hashing compare both
// fields, so an unset 5 differs from a set 5.
TEST(DefaultValueWrapper, ResolvesEncodesAndComparesByBothFields) {
    const DefaultValueWrapper<std::int64_t> unset(std::nullopt, 5);
    const DefaultValueWrapper<std::int64_t> set(5, 5);
    EXPECT_EQ(unset.projectedValue(), 5);
    EXPECT_EQ(set.projectedValue(), 5);
    EXPECT_NE(unset, set) << "a set value never equals an unset one";
    EXPECT_EQ(set, (DefaultValueWrapper<std::int64_t>(5, 5)));
    EXPECT_NE(set, (DefaultValueWrapper<std::int64_t>(5, 6)));
    EXPECT_NE(std::hash<DefaultValueWrapper<std::int64_t>>{}(unset),
              std::hash<DefaultValueWrapper<std::int64_t>>{}(set));

    const platform::PropertyListEncoder encoder;
    EXPECT_EQ(encoder.encodeToPropertyList(unset), PropertyListValue("$null"));
    EXPECT_EQ(encoder.encodeToPropertyList(set), PropertyListValue(5));
    // with mutates a copy; resetting its wrapped value makes it equal to unset.
    EXPECT_EQ(set.with([](auto& w) { w.wrappedValue.reset(); }), unset);
    // The wrapper can be encoded but not decoded.
    static_assert(!platform::Decodable<DefaultValueWrapper<std::int64_t>>);
}

TEST(CodableTransformer, TurnsValuesIntoBinaryPropertyListsAndBack) {
    const CodableTransformer<Point> transformer;
    EXPECT_TRUE(transformer.allowsReverseTransformation());

    // The forward result is a Data holding a binary property list, which starts with the
    // "bplist00" header.
    const std::any forward = transformer.transformedValue(Point{3, -4});
    const Data* data = std::any_cast<Data>(&forward);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
    const std::any back = transformer.reverseTransformedValue(forward);
    ASSERT_NE(std::any_cast<Point>(&back), nullptr);
    EXPECT_EQ(std::any_cast<Point>(back), (Point{3, -4}));

    // Wrong kinds and nil answer nil silently; data that holds no Point says why.
    testing::internal::CaptureStdout();
    // A std::any holding some other type, or holding nothing, gives an empty result with no
    // output.
    EXPECT_FALSE(transformer.transformedValue(std::string("not a point")).has_value());
    EXPECT_FALSE(transformer.transformedValue(std::any()).has_value());
    EXPECT_FALSE(transformer.reverseTransformedValue(Point{}).has_value());
    EXPECT_FALSE(transformer.reverseTransformedValue(std::any()).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    // Bytes that are not a property list are reported as dataCorrupted.
    EXPECT_FALSE(transformer.reverseTransformedValue(Data::fromString("junk")).has_value());
    // A valid property list holding a string is not a dictionary, so decoding a Point reports a
    // typeMismatch.
    const Data wrongShape = platform::PropertyListEncoder().encode(std::string("text"));
    EXPECT_FALSE(transformer.reverseTransformedValue(wrongShape).has_value());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error transforming data: DecodingError.dataCorrupted: The given data was not a "
              "valid property list. The data is not a valid property list. Coding path: (top "
              "level).\n"
              "Error transforming data: DecodingError.typeMismatch: Expected to decode Dictionary "
              "but found a string instead. Coding path: (top level).\n");
}

struct Record {
    NullCodable<std::int64_t> count;
    std::string name;
    friend bool operator==(const Record&, const Record&) = default;
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(count, "count");
        container.encode(name, "name");
    }
    static Record decode(const platform::Decoder& decoder) {
        const auto container = decoder.container();
        return {container.decode<NullCodable<std::int64_t>>("count"),
                container.decode<std::string>("name")};
    }
};

// Null, text, a real and a dictionary all decode as an absent count, while name still decodes.
// Only an integer survives, and 1.5 is not truncated to 1.
TEST(NullCodable, ABadFieldDecodesAsAbsentWithoutFailingTheRecord) {
    const platform::PropertyListDecoder decoder;
    struct Case {
        const char* what;
        PropertyListValue count;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"null", "$null", std::nullopt},
        {"text where a number belongs", "seven", std::nullopt},
        {"a real", 1.5, std::nullopt},
        {"a dictionary", PropertyListDictionary{}, std::nullopt},
        {"a number", 7, 7},
    };
    for (const auto& c : cases) {
        // The record is decoded straight from an in-memory property list dictionary.
        const Record record = decoder.decodeFromPropertyList<Record>(
            PropertyListDictionary{{"count", c.count}, {"name", "n"}});
        EXPECT_EQ(record.count.wrappedValue, c.expected) << c.what;
        EXPECT_EQ(record.name, "n") << c.what;
    }
}

TEST(NullCodable, EncodesAbsenceAsAnExplicitNullAndRoundTrips) {
    const platform::PropertyListEncoder encoder;
    const platform::PropertyListDecoder decoder;
    // An absent count is written as an explicit "$null" entry rather than being left out.
    const Record absent{{}, "a"};
    EXPECT_EQ(encoder.encodeToPropertyList(absent),
              PropertyListValue(PropertyListDictionary{{"count", "$null"}, {"name", "a"}}));
    const Record present{12, "b"};
    EXPECT_EQ(decoder.decode<Record>(encoder.encode(present)), present);
    EXPECT_EQ(decoder.decode<Record>(encoder.encode(absent)), absent);
}

TEST(NullCodable, ComparesHashesAndTakesLiterals) {
    EXPECT_EQ(NullCodable<std::int64_t>(), NullCodable<std::int64_t>());
    EXPECT_NE(NullCodable<std::int64_t>(), NullCodable<std::int64_t>(0));
    EXPECT_EQ(NullCodable<std::string>("text").wrappedValue, std::optional<std::string>("text"));
    // The empty wrapper and 1 are distinct, and the duplicate 1 collapses, leaving 2 entries.
    std::unordered_set<NullCodable<std::int64_t>> set{{}, 1, 1};
    EXPECT_EQ(set.size(), 2u);

    // nil is taken only by a wrapped type that accepts it, and then is present.
    const NullCodable<std::optional<std::int64_t>> nilInside = std::nullopt;
    // Assigning nullopt to a wrapper of an optional fills the outer value with an empty inner one.
    // A wrapper of a plain int64 does not accept nullopt at all.
    ASSERT_TRUE(nilInside.wrappedValue.has_value());
    EXPECT_FALSE(nilInside.wrappedValue->has_value());
    static_assert(!std::is_convertible_v<std::nullopt_t, NullCodable<std::int64_t>>);
}

}  // namespace
