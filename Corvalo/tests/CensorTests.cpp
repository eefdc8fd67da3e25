/*
 * Tests for Censor, which hides a text behind a masked form chosen by its level. The stream
 * output, description, debugDescription and gtest printing all show only that masked form.
 * Equality and hashing go by the text alone and ignore the level.
 */
#include "Corvalo/Censor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using corvalo::Censor;
using Level = Censor::Level;

TEST(CensorTest, MaskedFormsByLevel) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    struct Case {
        std::string text;
        Level level;
        std::string masked;
    };
    // complete always gives "***", even for empty text. allowCharCount gives one star per
    // character, and the multi-byte text named family counts as one. With the first-and-last
    // levels, four characters or fewer give "***". NoCharCount always puts three stars between the
    // ends, while AndCharCount puts length minus 2 stars there: "abcdefghij" gives 8. Multi-byte
    // first and last characters are kept whole.
    const std::vector<Case> cases = {
        {"", Level::complete, "***"},
        {"secret password", Level::complete, "***"},
        {"", Level::allowCharCount, ""},
        {"abcd", Level::allowCharCount, "****"},
        {family, Level::allowCharCount, "*"},
        {"abcd", Level::firstAndLastRevealedNoCharCount, "***"},
        {"abcd", Level::firstAndLastRevealedAndCharCount, "***"},
        {"abcde", Level::firstAndLastRevealedNoCharCount, "a***e"},
        {"abcde", Level::firstAndLastRevealedAndCharCount, "a***e"},
        {"abcdefghij", Level::firstAndLastRevealedNoCharCount, "a***j"},
        {"abcdefghij", Level::firstAndLastRevealedAndCharCount, "a********j"},
        {family + "bcd" + flag, Level::firstAndLastRevealedAndCharCount, family + "***" + flag},
        {"e\xCC\x81"
         "bcd"
         "e\xCC\x81",
         Level::firstAndLastRevealedNoCharCount, "e\xCC\x81***e\xCC\x81"},
    };
    // Every path that prints the censor must give the same masked form; debugDescription only adds
    // a prefix.
    for (const auto& c : cases) {
        Censor censor(c.text);
        censor.level = c.level;
        EXPECT_EQ(censor.masked(), c.masked) << static_cast<int>(c.level) << " " << c.masked;
        EXPECT_EQ(censor.description(), c.masked);
        EXPECT_EQ(censor.debugDescription(), "Censor: " + c.masked);
    }
}

TEST(CensorTest, NoPrintingPathShowsTheText) {
    Censor censor("hunter2-secret");
    // The default level is complete.
    EXPECT_EQ(censor.level, Level::complete);
    std::ostringstream streamed;
    streamed << censor;
    EXPECT_EQ(streamed.str(), "***");
    EXPECT_EQ(::testing::PrintToString(censor), "Censor: ***");
    censor.level = Level::firstAndLastRevealedAndCharCount;
    // "hunter2-secret" has 14 characters, giving h, then 12 stars, then t.
    EXPECT_EQ(::testing::PrintToString(censor), "Censor: h************t");
    EXPECT_EQ(::testing::PrintToString(std::vector<Censor>{censor}), "{ Censor: h************t }");
}

// The level takes no part in equality or hashing, so both censors of "same" collapse into one set
// entry.
TEST(CensorTest, EqualityGoesByTextAlone) {
    Censor complete("same");
    Censor counted("same");
    counted.level = Level::allowCharCount;
    EXPECT_EQ(complete, counted);
    EXPECT_NE(complete, Censor("other"));
    EXPECT_EQ((std::unordered_set<Censor>{complete, counted}.size()), 1u);
}

}  // namespace
