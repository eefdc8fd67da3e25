/*
 * Tests for hex conversion of Data and for writing files into folders that do not exist yet.
 * fromHexString takes an optional 0x or 0X prefix. It reads an odd count as a leading single
 * digit, and it parses each pair with the signed base-16 rules that parseHexByte's rows show.
 * hexString and hexPairs encode two lowercase digits per byte, and every encoding decodes back.
 * writeCreatingDirectories creates the missing folders first and fails without writing when a file
 * stands where a folder must go.
 */
#include "Corvalo/DataHex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/TestSupport.h"

namespace corvalo {
namespace {

using platform::Data;
using HexCase = DataHexError::Case;

TEST(DataHex, DecodingFollowsThePrefixOddCountAndDigitRules) {
    struct Row {
        std::string text;
        std::optional<Data> bytes;  // absent: throws
        // Every failing row expects this case.
        HexCase error = HexCase::invalidCharacterInHexString;
    };
    // In "abc" the count is odd, so "a" alone gives 0x0A and then "bc" gives 0xBC. Likewise "0x1"
    // gives 0x01.
    const Row rows[] = {
        {"0x0a1B", Data{0x0A, 0x1B}},
        {"0a1b", Data{0x0A, 0x1B}},
        {"abc", Data{0x0A, 0xBC}},
        {"0x1", Data{0x01}},
        {"", Data{}},
        {"0x", Data{}},
        {"0X", Data{}},
        {"0XfF", Data{0xFF}},
        {"0xzz", std::nullopt},
        {"0x0g", std::nullopt},
        {"x", std::nullopt},
        {"0x0x12", std::nullopt},  // the second 0x is read as a pair
        {"+f", Data{0x0F}},
        {"-0", Data{0x00}},
        {"-1", std::nullopt},
        {"0 1", std::nullopt},
        {"0a\u00E9", std::nullopt},  // a non-ASCII character in a pair
        {"a\u0301b", std::nullopt},  // a with a combining accent is one character
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", std::nullopt},  // one flag: an odd single digit
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.bytes) {
            EXPECT_EQ(fromHexString(row.text), *row.bytes);
        } else {
            try {
                fromHexString(row.text);
                ADD_FAILURE() << "decoded";
            } catch (const DataHexError& error) {
                EXPECT_EQ(error.errorCase(), row.error);
            }
        }
    }
}

// One or two base-16 digits with at most one leading sign, for values from 0 to 255. "-00" is 0,
// "100" is out of range, and a sign alone, a space or an empty text fail.
TEST(DataHex, ADigitTextIsOneByteInBase16WithAnOptionalSign) {
    struct Row {
        std::string text;
        std::optional<int> value;
    };
    const Row rows[] = {
        {"ff", 255}, {"FF", 255}, {"0", 0}, {"+f", 15}, {"-0", 0}, {"-00", 0},
        {"-1", {}},  {"g0", {}},  {"", {}}, {"+", {}},  {"-", {}}, {" 1", {}},
        {"100", {}}, {"++1", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.value) {
            EXPECT_EQ(parseHexByte(row.text), *row.value);
        } else {
            EXPECT_THROW(parseHexByte(row.text), DataHexError);
        }
    }
}

TEST(DataHex, EncodingIsTwoLowercaseDigitsAByteAndDecodesBack) {
    EXPECT_EQ(hexString(Data{0x00, 0xFF, 0x10}), "00ff10");
    // hexPairs gives the same digits as hexString, one string per byte.
    EXPECT_EQ(hexPairs(Data{0x00, 0xFF, 0x10}), (std::vector<std::string>{"00", "ff", "10"}));
    EXPECT_EQ(hexString(Data{}), "");
    for (const Data& data : {Data{}, Data{0x00}, Data{0x0A, 0xBC, 0xDE, 0xF0}, Data{0xFF, 0x01}}) {
        EXPECT_EQ(fromHexString(hexString(data)), data);
        // The prefixed form decodes to the same bytes, including for empty data.
        EXPECT_EQ(fromHexString("0x" + hexString(data)), data);
    }
    EXPECT_EQ(DataHexError(HexCase::invalidStringInput).description(),
              "DataHexError.invalidStringInput");
}

// The first write creates both missing folders "a" and "b". The second write, with the atomic
// option, replaces the content.
TEST(DataHex, WritingCreatesMissingFoldersFirst) {
    platform::testing::TemporaryDirectory directory;
    const auto nested = directory.path() / "a" / "b" / "file";
    writeCreatingDirectories(Data::fromString("one"), nested);
    EXPECT_EQ(platform::testing::readFile(nested), "one");
    writeCreatingDirectories(Data::fromString("two"), nested, {.atomic = true});
    EXPECT_EQ(platform::testing::readFile(nested), "two");

    // A file where a folder must go: the folder error, and nothing written.
    platform::testing::writeFile(directory.path() / "plain", "x");
    // Creating "sub" under a plain file fails with std::filesystem::filesystem_error. The absence
    // of "sub" afterwards shows that nothing was made.
    EXPECT_THROW(writeCreatingDirectories(Data{1}, directory.path() / "plain" / "sub" / "file"),
                 std::filesystem::filesystem_error);
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "plain" / "sub"));
}

}  // namespace
}  // namespace corvalo
