/*
 * Exercises the property-list encoder and decoder through two record types, Item and Order, each
 * of which writes and reads keyed containers by name. The tests round-trip the records through
 * binary and XML output and check the shape of the encoded value. They also check that decoding
 * and encoding errors report their kind, their message and the coding path, and that an unkeyed
 * container moves forward only when a decode succeeds. A final test has an external Python helper
 * read the binary output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Data;
using platform::Date;
using platform::DecodingError;
using platform::EncodingError;
using platform::PropertyListArray;
using platform::PropertyListDecoder;
using platform::PropertyListDictionary;
using platform::PropertyListEncoder;
using platform::PropertyListValue;

struct Item {
    std::string name;
    std::int8_t size = 0;
    std::optional<double> weight;
    friend bool operator==(const Item&, const Item&) = default;

    // encodeIfPresent leaves the weight key out when it is empty, and decodeIfPresent turns a
    // missing key back into nullopt.
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(name, "name");
        container.encode(size, "size");
        container.encodeIfPresent(weight, "weight");
    }
    static Item decode(const platform::Decoder& decoder) {
        const auto container = decoder.container();
        return {container.decode<std::string>("name"), container.decode<std::int8_t>("size"),
                container.decodeIfPresent<double>("weight")};
    }
};

struct Order {
    std::vector<Item> items;
    std::map<std::string, std::int64_t> counts;
    std::optional<std::string> note;  // encoded as an explicit nil when absent
    Data payload;
    Date when;
    std::uint64_t serial = 0;
    friend bool operator==(const Order&, const Order&) = default;

    // Unlike encodeIfPresent, encode on an optional always writes the key, storing "$null" when it
    // is empty. The meta dictionary holds payload, when and serial one level down.
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(items, "items");
        container.encode(counts, "counts");
        container.encode(note, "note");
        auto meta = container.nestedContainer("meta");
        meta.encode(payload, "payload");
        meta.encode(when, "when");
        meta.encode(serial, "serial");
    }
    // Keyed decoding looks values up by name, so reading meta before items does not depend on the
    // order they were encoded in.
    static Order decode(const platform::Decoder& decoder) {
        const auto container = decoder.container();
        const auto meta = container.nestedContainer("meta");
        return {container.decode<std::vector<Item>>("items"),
                container.decode<std::map<std::string, std::int64_t>>("counts"),
                container.decode<std::optional<std::string>>("note"),
                meta.decode<Data>("payload"),
                meta.decode<Date>("when"),
                meta.decode<std::uint64_t>("serial")};
    }
};

static_assert(platform::Codable<Order>);
// Only this one case is asserted: a map keyed by int is not Encodable.
static_assert(!platform::Encodable<std::map<int, Item>>);

// The sample covers a negative int8, an absent weight, a nil note, the largest uint64, and a date
// with a fraction of a second. Date(86400.25) is one day and a quarter second, which the Python
// test expects as 2001-01-02T00:00:00.25.
Order sampleOrder() {
    return Order{{{"pen", 3, 1.5}, {"ink", -2, std::nullopt}},
                 {{"b", 2}, {"a", 1}},
                 std::nullopt,
                 Data{9, 8, 7},
                 Date(86400.25),
                 std::numeric_limits<std::uint64_t>::max()};
}

TEST(PropertyListCoding, RoundTripsARecordInBothFormats) {
    PropertyListEncoder encoder;
    PropertyListDecoder decoder;
    const Order order = sampleOrder();

    const Data binary = encoder.encode(order);
    ASSERT_GE(binary.size(), 8u);
    // Binary output is identified by its first eight bytes, and XML output by the "<?xml"
    // declaration checked below.
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 8), "bplist00");
    EXPECT_EQ(decoder.decode<Order>(binary), order);

    encoder.outputFormat = platform::PropertyListFormat::xml;
    const Data xml = encoder.encode(order);
    EXPECT_EQ(std::string(xml.begin(), xml.begin() + 5), "<?xml");
    Order fromXml = decoder.decode<Order>(xml);
    fromXml.when = order.when;  // XML carries dates to the second only
    EXPECT_EQ(fromXml, order);
}

TEST(PropertyListCoding, WritesTheExpectedShape) {
    const PropertyListValue value = PropertyListEncoder().encodeToPropertyList(sampleOrder());
    const PropertyListDictionary& top = *value.dictionary();
    // The top dictionary keeps its keys in the order they were encoded.
    EXPECT_EQ(top.keys(), (std::vector<std::string>{"items", "counts", "note", "meta"}));
    EXPECT_EQ(*top.find("note"), PropertyListValue("$null"));  // present, and nil
    const PropertyListDictionary& ink = *top.find("items")->array()->at(1).dictionary();
    EXPECT_FALSE(ink.contains("weight"));  // encodeIfPresent leaves the key out
    EXPECT_EQ(*top.find("counts"), PropertyListValue(PropertyListDictionary{{"a", 1}, {"b", 2}}));
}

TEST(PropertyListCoding, DecodingErrorsCarryTheCodingPath) {
    // Builds an otherwise valid Order around the given items, so that each case fails at one known
    // place.
    const auto order = [](PropertyListValue items) {
        return PropertyListValue(PropertyListDictionary{
            {"items", std::move(items)},
            {"counts", PropertyListDictionary{}},
            {"note", "$null"},
            {"meta", PropertyListDictionary{{"payload", Data{}}, {"when", Date()}, {"serial", 1}}}});
    };
    const auto item = [](PropertyListValue name, PropertyListValue size) {
        return PropertyListValue(PropertyListDictionary{{"name", std::move(name)},
                                                        {"size", std::move(size)}});
    };
    struct Case {
        const char* what;
        PropertyListValue value;
        DecodingError::Kind kind;
        std::string description;
    };
    const Case cases[] = {
        {"wrong kind", order(PropertyListArray{item("a", 1), item(7, 1)}),
         DecodingError::Kind::typeMismatch,
         "DecodingError.typeMismatch: Expected to decode String but found an integer instead. "
         "Coding path: items[1].name."},
        {"null where a value must be", order(PropertyListArray{item("$null", 1)}),
         DecodingError::Kind::valueNotFound,
         "DecodingError.valueNotFound: Expected String value but found null instead. "
         "Coding path: items[0].name."},
        {"missing key", order(PropertyListArray{PropertyListDictionary{{"name", "a"}}}),
         DecodingError::Kind::keyNotFound,
         "DecodingError.keyNotFound: No value associated with key \"size\". "
         "Coding path: items[0].size."},
        {"number out of range", order(PropertyListArray{item("a", 300)}),
         DecodingError::Kind::dataCorrupted,
         "DecodingError.dataCorrupted: Parsed number does not fit in Int8. "
         "Coding path: items[0].size."},
        {"no dictionary at the top", PropertyListValue("secret text"),
         DecodingError::Kind::typeMismatch,
         "DecodingError.typeMismatch: Expected to decode Dictionary but found a string instead. "
         "Coding path: (top level)."},
    };
    for (const auto& c : cases) {
        try {
            PropertyListDecoder().decodeFromPropertyList<Order>(c.value);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what;
            EXPECT_EQ(error.description(), c.description) << c.what;
        }
    }
}

// The description must start with the fixed message and must not repeat the input bytes, which is
// why the word "secret" is searched for.
TEST(PropertyListCoding, BytesThatAreNoPropertyListAreCorruptData) {
    try {
        PropertyListDecoder().decode<Order>(Data::fromString("secret bytes"));
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.description().rfind(
                      "DecodingError.dataCorrupted: The given data was not a valid property list.",
                      0),
                  0u);
        EXPECT_EQ(error.description().find("secret"), std::string::npos);
    }
}

TEST(PropertyListCoding, UnkeyedContainerAdvancesOnlyOnSuccess) {
    struct Mixed {
        std::vector<std::string> seen;
        static Mixed decode(const platform::Decoder& decoder) {
            auto list = decoder.unkeyedContainer();
            Mixed mixed;
            // The first element is a string, so decoding it as an integer throws without moving
            // forward. The same element is then read as a string, "$null" counts as nil, and after
            // "x" the container is at its end. At that point decodeIfPresent gives nullopt while
            // decode throws.
            EXPECT_THROW(list.decode<std::int64_t>(), DecodingError);
            mixed.seen.push_back(list.decode<std::string>());
            EXPECT_TRUE(list.decodeNil());
            EXPECT_EQ(list.decodeIfPresent<std::string>(), std::optional<std::string>("x"));
            EXPECT_TRUE(list.isAtEnd());
            EXPECT_EQ(list.decodeIfPresent<std::string>(), std::nullopt);
            EXPECT_THROW(list.decode<std::string>(), DecodingError);
            return mixed;
        }
    };
    const auto mixed = PropertyListDecoder().decodeFromPropertyList<Mixed>(
        PropertyListArray{"first", "$null", "x"});
    EXPECT_EQ(mixed.seen, std::vector<std::string>{"first"});
}

TEST(PropertyListCoding, EncodingRefusalsCarryTheCodingPath) {
    // Bad wraps a function, so each case can drive the encoder in its own way.
    struct Bad {
        std::function<void(platform::Encoder&)> body;
        void encode(platform::Encoder& encoder) const { body(encoder); }
    };
    struct Case {
        const char* what;
        Bad value;
        std::string description;
    };
    const Case cases[] = {
        {"text that is not UTF-8",
         {[](platform::Encoder& e) {
             e.container().nestedUnkeyedContainer("list").encode(std::string("\xff"));
         }},
         "EncodingError.invalidValue: A string is not valid UTF-8. Coding path: list[0]."},
        {"date out of range",
         {[](platform::Encoder& e) { e.container().encode(Date(1e12), "when"); }},
         "EncodingError.invalidValue: A date before the year 1 or after the year 9999 cannot "
         "be stored. Coding path: when."},
        {"nothing encoded", {[](platform::Encoder&) {}},
         "EncodingError.invalidValue: The top-level value did not encode any values. "
         "Coding path: (top level)."},
        {"two kinds of container",
         {[](platform::Encoder& e) {
             // Asking for a keyed container and then an unkeyed one on the same encoder is
             // refused.
             e.container();
             e.unkeyedContainer();
         }},
         "EncodingError.invalidValue: An unkeyed container was asked for where another kind of "
         "value was encoded. Coding path: (top level)."},
    };
    for (const auto& c : cases) {
        try {
            PropertyListEncoder().encode(c.value);
            ADD_FAILURE() << c.what << ": encoded";
        } catch (const EncodingError& error) {
            EXPECT_EQ(error.description(), c.description) << c.what;
        }
    }
}

TEST(PropertyListCoding, TopLevelPrimitivesAndNil) {
    PropertyListEncoder encoder;
    PropertyListDecoder decoder;
    EXPECT_EQ(decoder.decode<std::int64_t>(encoder.encode(std::int64_t{-42})), -42);
    EXPECT_EQ(decoder.decode<std::optional<std::string>>(encoder.encode(std::optional<std::string>())),
              std::nullopt);
    EXPECT_EQ(decoder.decode<std::vector<float>>(encoder.encode(std::vector<float>{0.5f, -2.0f})),
              (std::vector<float>{0.5f, -2.0f}));
    // 0.5 and -2.0 are exact as floats while 0.1 is not, and decoding 0.1 as a float is expected
    // to throw.
    EXPECT_THROW(decoder.decode<float>(encoder.encode(0.1)), DecodingError);
}

TEST(PropertyListCoding, AnIndependentReaderAcceptsTheCodedForm) {
    platform::testing::TemporaryDirectory directory;
    const auto file = directory.path() / "order.plist";
    // The output format is left at its default, which is binary, as the first round-trip test
    // shows.
    const Data bytes = PropertyListEncoder().encode(sampleOrder());
    platform::testing::writeFile(file, std::string(bytes.begin(), bytes.end()));
    const auto result =
        platform::testing::runPython(platform::testing::pythonPlistDump, {file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The helper prints data as hex and dates as ISO text. The ink item has no weight key, and the
    // serial keeps all of its 64 unsigned bits.
    EXPECT_EQ(result.output,
              "{\"items\":[{\"name\":\"pen\",\"size\":3,\"weight\":1.5},{\"name\":\"ink\","
              "\"size\":-2}],\"counts\":{\"a\":1,\"b\":2},\"note\":\"$null\",\"meta\":{"
              "\"payload\":{\"data\":\"090807\"},\"when\":{\"date\":\"2001-01-02T00:00:00.250000\"},"
              "\"serial\":18446744073709551615}}\n");
}

}  // namespace
