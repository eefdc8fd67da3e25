/*
 * Tests the property-list layer end to end. propertyListCast must convert only when a value fits
 * its target exactly, and toPropertyList must refuse absent optionals where they cannot be left
 * out. serializePropertyList and parsePropertyList must round-trip in both binary and XML. The
 * parser is fed malformed, deeply nested, hostile and damaged binary input, and must throw
 * PropertyListError without quoting the refused content. Python's plistlib, run through runPython,
 * acts as an independent reader and writer of the same files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/formats/PropertyListConversion.h"
#include "platform/formats/PropertyListSerialization.h"
#include "platform/testing/HostilePropertyLists.h"
#include "platform/testing/TestSupport.h"

namespace {

using platform::Data;
using platform::Date;
using platform::PropertyListArray;
using platform::PropertyListDictionary;
using platform::PropertyListError;
using platform::PropertyListFormat;
using platform::PropertyListInteger;
using platform::PropertyListValue;
using platform::propertyListCast;

// The compile-time side of the rules: dictionaries need string keys.
static_assert(platform::PropertyListConvertible<std::map<std::string, std::vector<double>>>);
static_assert(!platform::PropertyListConvertible<std::map<int, std::string>>);
// char has no property-list form at all, neither as an integer nor as a one-character string.
static_assert(!platform::PropertyListConvertible<char>);

TEST(PropertyListCast, FollowsTheWrittenRules) {
    const PropertyListValue int300 = 300;
    const PropertyListValue minusOne = -1;
    const PropertyListValue bigUnsigned = std::numeric_limits<std::uint64_t>::max();
    const PropertyListValue real2 = 2.0;
    const PropertyListValue realTenth = 0.1;
    const PropertyListValue text = "12";
    const PropertyListValue yes = true;
    // 2^53+1 is the smallest positive integer a double cannot hold, so casting it to double must
    // fail rather than round.
    const PropertyListValue twoPow53Plus1 = (std::int64_t{1} << 53) + 1;

    struct Case {
        const char* what;
        bool converts;
    };
    // Each case runs propertyListCast when the array is built, and a failed fit gives an empty
    // result. Examples: 300 fails as int8 (range -128..127); real 2.0 fails as int64 although its
    // value is whole; 1 fails as bool.
    const Case cases[] = {
        {"300 as int16", propertyListCast<std::int16_t>(int300) == std::int16_t{300}},
        {"300 as int8 does not fit", !propertyListCast<std::int8_t>(int300)},
        {"-1 as uint64 does not fit", !propertyListCast<std::uint64_t>(minusOne)},
        {"-1 as int64", propertyListCast<std::int64_t>(minusOne) == -1},
        {"2^64-1 as uint64", propertyListCast<std::uint64_t>(bigUnsigned) ==
                                 std::numeric_limits<std::uint64_t>::max()},
        {"2^64-1 as int64 does not fit", !propertyListCast<std::int64_t>(bigUnsigned)},
        {"real 2.0 is no integer", !propertyListCast<std::int64_t>(real2)},
        {"integer 300 as double", propertyListCast<double>(int300) == 300.0},
        {"2^53+1 is no exact double", !propertyListCast<double>(twoPow53Plus1)},
        {"0.1 is no exact float", !propertyListCast<float>(realTenth)},
        {"2.0 as float", propertyListCast<float>(real2) == 2.0f},
        {"text is no number", !propertyListCast<std::int64_t>(text)},
        {"a number is no text", !propertyListCast<std::string>(int300)},
        {"a number is no flag", !propertyListCast<bool>(PropertyListValue(1))},
        {"a flag is no number", !propertyListCast<std::int64_t>(yes)},
        {"true as bool", propertyListCast<bool>(yes) == true},
        {"array with one bad element",
         !propertyListCast<std::vector<std::int64_t>>(PropertyListArray{1, "two"})},
        {"array of integers",
         propertyListCast<std::vector<std::int64_t>>(PropertyListArray{1, 2}) ==
             std::vector<std::int64_t>{1, 2}},
        {"dictionary of strings",
         propertyListCast<std::map<std::string, std::string>>(PropertyListDictionary{{"a", "b"}}) ==
             std::map<std::string, std::string>{{"a", "b"}}},
        {"data is no string", !propertyListCast<std::string>(PropertyListValue(Data{1, 2}))},
    };
    // The loop only reports each case's outcome under its name.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.converts) << c.what;
    }
}

TEST(PropertyListCast, AbsentOptionalHasNoFormAndRefusesInsideCollections) {
    // An absent optional on its own yields an empty result. Inside a vector, where an element
    // cannot be left out, it throws PropertyListError instead.
    EXPECT_FALSE(platform::toPropertyList(std::optional<int>()));
    EXPECT_EQ(platform::toPropertyList(std::optional<int>(4)), PropertyListValue(4));
    EXPECT_THROW(platform::toPropertyList(std::vector<std::optional<int>>{1, std::nullopt}),
                 PropertyListError);
}

// One value of each kind: int64 min, uint64 max, a non-ASCII string with an emoji, empty Data,
// dates on both sides of the reference date, and an empty nested array. The round-trip test and
// both Python tests share it.
PropertyListValue sample() {
    // "z" precedes "a", so keeping insertion order can be told apart from sorting.
    PropertyListDictionary inner{{"z", "last"}, {"a", "first"}};
    return PropertyListDictionary{
        {"flag", true},
        {"negative", std::int64_t{-5}},
        {"min", std::numeric_limits<std::int64_t>::min()},
        {"biggestUnsigned", std::numeric_limits<std::uint64_t>::max()},
        {"real", 0.1},
        {"text", "naïve 🙂"},
        {"bytes", Data{0, 1, 254, 255}},
        {"empty", Data{}},
        {"dates", PropertyListArray{Date(-0.5), Date(-1.5), Date(12.345678), Date(-978307200.0)}},
        {"inner", inner},
        {"list", PropertyListArray{1, "two", PropertyListArray{}}},
    };
}

TEST(PropertyListSerialization, RoundTripsThroughBinaryAndXml) {
    const PropertyListValue value = sample();
    for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
        const Data bytes = platform::serializePropertyList(value, format);
        // parsePropertyList writes the format it detected through this pointer.
        PropertyListFormat found{};
        const PropertyListValue back = platform::parsePropertyList(bytes, &found);
        EXPECT_EQ(found, format);
        if (format == PropertyListFormat::xml) {
            // XML keeps dates to the second and reals as text; compare what it carries fully.
            EXPECT_EQ(back.dictionary()->find("biggestUnsigned")->integer()->unsignedValue(),
                      std::numeric_limits<std::uint64_t>::max());
            EXPECT_EQ(*back.dictionary()->find("text"), PropertyListValue("naïve 🙂"));
            continue;
        }
        // Binary must give exact equality, including 0.1, the fractional dates and the empty Data.
        EXPECT_EQ(back, value);
        // Insertion order survives, in nested dictionaries too.
        EXPECT_EQ(back.dictionary()->keys().front(), "flag");
        EXPECT_EQ(back.dictionary()->find("inner")->dictionary()->keys(),
                  (std::vector<std::string>{"z", "a"}));
        // uint64 max must stay flagged unsigned, not come back as a signed integer of the same
        // bits.
        EXPECT_TRUE(back.dictionary()->find("biggestUnsigned")->integer()->isUnsigned());
    }
}

TEST(PropertyListSerialization, DatesAreKeptToTheMicrosecond) {
    // 1.0000004 rounds to 1.0, because 0.4 µs falls below half a microsecond.
    const Date precise(1.0000004);
    const PropertyListValue back =
        platform::parsePropertyList(platform::serializePropertyList(PropertyListValue(precise)));
    EXPECT_EQ(back.date()->timeIntervalSinceReferenceDate(), 1.0);
    const PropertyListValue carried =
        platform::parsePropertyList(platform::serializePropertyList(PropertyListValue(Date(1.9999996))));
    // 1.9999996 rounds up, and the carry reaches the whole second.
    EXPECT_EQ(carried.date()->timeIntervalSinceReferenceDate(), 2.0);
}

TEST(PropertyListSerialization, RefusesWhatItCannotCarryWithoutQuotingIt) {
    // Every refused value embeds this text, and no error description may contain it.
    const std::string secret = "s3cr3t";
    const PropertyListValue refused[] = {
        PropertyListValue(secret + "\xff"),                         // not UTF-8
        PropertyListValue(std::string(secret + '\0' + "tail")),     // NUL inside
        PropertyListDictionary{{secret + "\xc0\x80", 1}},           // overlong key
        PropertyListValue(Date(std::nan(""))),
        PropertyListValue(Date(2.6e11)),                            // after the year 9999
        PropertyListValue(Date(-6.4e10)),                           // before the year 1
    };
    for (const auto& value : refused) {
        try {
            platform::serializePropertyList(value);
            // Reaching this line means the value was serialized instead of refused.
            ADD_FAILURE() << "accepted a value it cannot carry";
        } catch (const PropertyListError& error) {
            EXPECT_EQ(error.description().find(secret), std::string::npos) << error.description();
        }
    }
}

TEST(PropertyListSerialization, RefusesBytesThatAreNoPropertyList) {
    // 600 nested arrays must be refused, so any nesting limit the parser keeps lies below that
    // depth.
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "<array>";
    for (int i = 0; i < 600; ++i) deep += "</array>";
    // The inputs are: empty input, text of no format, the binary magic with too few bytes after
    // it, an XML dict cut off after a key, and the deep nesting.
    const Data refused[] = {
        Data{},
        Data::fromString("not a plist"),
        Data::fromString("bplist00\x01\x02"),
        Data::fromString("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"),
        Data::fromString("<plist version=\"1.0\">" + deep + "</plist>"),
    };
    for (const auto& bytes : refused) {
        EXPECT_THROW(platform::parsePropertyList(bytes), PropertyListError);
    }
}

TEST(PropertyListSerialization, AnIndependentReaderAgrees) {
    platform::testing::TemporaryDirectory directory;
    const auto file = directory.path() / "sample.plist";
    const Data bytes = platform::serializePropertyList(sample());
    // The serialized bytes are written to the file unchanged.
    platform::testing::writeFile(file, std::string(bytes.begin(), bytes.end()));

    const auto result = platform::testing::runPython(platform::testing::pythonPlistDump,
                                                     {file.string()});
    // A failed script stops the test before the output comparison, and its output is shown.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The expected dump has: insertion order kept, uint64 max exact, data as hex, and dates in ISO
    // form to the microsecond. Date(-978307200) printing as 1970-01-01 puts the reference date at
    // 2001-01-01 00:00:00.
    EXPECT_EQ(result.output,
              "{\"flag\":true,\"negative\":-5,\"min\":-9223372036854775808,"
              "\"biggestUnsigned\":18446744073709551615,\"real\":0.1,"
              "\"text\":\"na\\u00efve \\ud83d\\ude42\",\"bytes\":{\"data\":\"0001feff\"},"
              "\"empty\":{\"data\":\"\"},"
              "\"dates\":[{\"date\":\"2000-12-31T23:59:59.500000\"},"
              "{\"date\":\"2000-12-31T23:59:58.500000\"},"
              "{\"date\":\"2001-01-01T00:00:12.345678\"},{\"date\":\"1970-01-01T00:00:00\"}],"
              "\"inner\":{\"z\":\"last\",\"a\":\"first\"},\"list\":[1,\"two\",[]]}\n");
}

TEST(PropertyListSerialization, ReadsWhatAnIndependentWriterWrote) {
    platform::testing::TemporaryDirectory directory;
    const auto file = directory.path() / "python.plist";
    const auto result = platform::testing::runPython(R"PY(
import plistlib, sys, datetime
value = {'big': 2**64 - 1, 'neg': -7, 'when': datetime.datetime(2000, 12, 31, 23, 59, 59, 750000),
         'bytes': b'\x00\xff', 'nested': [{'k': 1.5}]}
open(sys.argv[1], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
)PY",
                                                     {file.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string raw = platform::testing::readFile(file);
    const PropertyListValue value = platform::parsePropertyList(Data::fromString(raw));
    // 2000-12-31 23:59:59.75 lies 0.25 s before 2001-01-01, hence Date(-0.25).
    const PropertyListValue expected = PropertyListDictionary{
        {"big", std::numeric_limits<std::uint64_t>::max()},
        {"neg", -7},
        {"when", Date(-0.25)},
        {"bytes", Data{0, 255}},
        {"nested", PropertyListArray{PropertyListDictionary{{"k", 1.5}}}},
    };
    EXPECT_EQ(value, expected);
}

TEST(PropertyListSerialization, HostileBytesCostOnlyTheEntryThatHoldsThem) {
    for (const auto& list : platform::testing::hostilePropertyLists()) {
        const Data bytes = Data::fromString(list.bytes);
        // 99 is a sentinel, so a count the function never writes fails the check.
        std::size_t dropped = 99;
        const PropertyListDictionary read = platform::parsePropertyListDictionary(bytes, &dropped);
        EXPECT_EQ(read.find("good") != nullptr && *read.find("good") == PropertyListValue("kept"),
                  true)
            << list.what;
        EXPECT_EQ(read.contains("other"), list.otherSurvives) << list.what;
        // The count is 1 exactly when "other" was dropped, and 0 otherwise.
        EXPECT_EQ(dropped, list.otherSurvives ? 0u : 1u) << list.what;
        if (list.otherSurvives) {
            // What was read can be written and read back alike.
            EXPECT_EQ(platform::parsePropertyList(platform::serializePropertyList(read)),
                      PropertyListValue(read))
                << list.what;
        } else {
            // A damaged entry that the lenient dictionary reader skips must still fail the
            // whole-document parser.
            EXPECT_THROW(platform::parsePropertyList(bytes), PropertyListError) << list.what;
        }
    }
}

TEST(PropertyListSerialization, RefusesDamagedBinaryStructure) {
    using platform::testing::BinaryPlistBuilder;
    const std::string valid = platform::testing::binaryWithOther("\x09");
    ASSERT_NO_THROW(platform::parsePropertyList(Data::fromString(valid)));
    // Overwrites bytes.size() bytes starting fromEnd bytes before the end. The last 32 bytes are
    // the binary trailer: offset size 26 from the end, reference size 25, then 8-byte big-endian
    // object count, top object and offset-table offset.
    const auto patched = [&](std::size_t fromEnd, std::string bytes) {
        std::string copy = valid;
        copy.replace(copy.size() - fromEnd, bytes.size(), bytes);
        return copy;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", valid.substr(0, valid.size() - 1)},
        {"header only", valid.substr(0, 8)},
        {"offset size 0", patched(26, std::string(1, '\0'))},
        {"reference size 9", patched(25, "\x09")},
        {"too many objects", patched(24, std::string("\x00\x00\x00\x00\x10\x00\x00\x00", 8))},
        {"top object out of range", patched(16, std::string("\x00\x00\x00\x00\x00\x00\x00\x09", 8))},
        {"offset table past the end", patched(8, std::string("\x00\x00\x00\x00\xff\x00\x00\x00", 8))},
        {"an object offset inside the table", patched(33, std::string("\x00\x00\x00\xff", 4))},
        {"a reference out of range",
         [] {
             // 0xA1 starts an array of one element, and its reference 7 points past the single
             // object present.
             BinaryPlistBuilder plist;
             plist.add("\xA1" + BinaryPlistBuilder::reference(7));
             return plist.finish(0);
         }()},
        {"a count past the end",
         [] {
             BinaryPlistBuilder plist;
             // A data object whose length follows in an 8-byte integer (0x13) set far past the
             // file's end.
             plist.add("\x4F\x13\x7f\xff\xff\xff\xff\xff\xff\xff");
             return plist.finish(0);
         }()},
        {"an unknown marker",
         [] {
             BinaryPlistBuilder plist;
             // 0xF0 is a marker no object type uses.
             plist.add("\xF0");
             return plist.finish(0);
         }()},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_THROW(platform::parsePropertyList(Data::fromString(bytes)), PropertyListError)
            << what;
    }
}

TEST(PropertyListSerialization, ReadsXmlAsOtherWritersLayItOut) {
    // The XML exercises forms that other writers use: DOCTYPE, a comment, named and numeric
    // entities, CDATA, a hex integer wrapped in whitespace, -infinity, Base64 over several lines,
    // and empty elements.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//X//DTD PLIST 1.0//EN" "http://example.invalid/PropertyList-1.0.dtd">
<!-- a comment -->
<plist version="1.0">
<dict>
	<key>a &amp; b</key><string>&lt;&#x1F642;&#233;<![CDATA[<raw>]]></string>
	<key>n</key><integer> -0x10 </integer>
	<key>r</key><real>-2.5e3</real>
	<key>inf</key><real>-infinity</real>
	<key>d</key><date>1900-01-01T00:00:00Z</date>
	<key>bytes</key><data>
	AAH+/w==
	</data>
	<key>empty</key><array/>
	<key>yes</key><true/>
	<key>s</key><string/>
	<key/><integer>7</integer>
</dict>
</plist>
)";
    // 1900-01-01 lies 36890 days (101 years, 25 of them leap) before 2001-01-01: 36890 × 86400 =
    // 3187296000 s. -0x10 is -16.
    const PropertyListValue expected = PropertyListDictionary{
        {"a & b", "<🙂é<raw>"},
        {"n", -16},
        {"r", -2500.0},
        {"inf", -std::numeric_limits<double>::infinity()},
        {"d", Date(-3187296000.0)},
        {"bytes", Data{0, 1, 254, 255}},
        {"empty", PropertyListArray{}},
        {"yes", true},
        {"s", ""},
        {"", 7},
    };
    EXPECT_EQ(platform::parsePropertyList(Data::fromString(xml)), expected);

    // The inputs are: a key without a value, a value without a key, a key in an array, a key
    // nested in an array inside a dict, a mismatched end tag, an unknown entity, two top-level
    // values, a uid element and an unterminated document.
    const char* refused[] = {
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string></dict></plist>",
        "<plist><array><key>a</key></array></plist>",
        "<plist><dict><array><key/></array></dict></plist>",
        "<plist><array></dict></plist>",
        "<plist><string>&unknown;</string></plist>",
        "<plist><integer>1</integer><integer>2</integer></plist>",
        "<plist><uid>1</uid></plist>",
        "<plist><string>open",
    };
    for (const char* text : refused) {
        EXPECT_THROW(platform::parsePropertyList(Data::fromString(text)), PropertyListError) << text;
    }
}

TEST(PropertyListSerialization, DatesOfEveryYearRoundTripInBothFormats) {
    // The values are: 0001-01-01 (730485 days before the reference date), 1900-01-01, 2100-01-01
    // (a century year that is not leap), and the last second of 9999-12-31.
    const double seconds[] = {-63113904000.0, -3187296000.0, 3124137600.0, 252423993599.0};
    for (double value : seconds) {
        for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
            const PropertyListValue date = Date(value);
            EXPECT_EQ(platform::parsePropertyList(platform::serializePropertyList(date, format)), date)
                << value;
        }
    }
}

}  // namespace
