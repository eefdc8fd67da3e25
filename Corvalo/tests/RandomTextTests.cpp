/*
 * Checks the text helpers: the fixed filler word list, words drawn from it, strings drawn from a
 * character set, and line indenting. Seeded generators make the drawn text repeatable; a default
 * call with no generator is checked only for its shape.
 */
#include "Corvalo/RandomText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using corvalo::SeedableRNG;
using platform::CharacterSet;

TEST(RandomTextTest, FillerWordsAreAFixedListOfLowercaseWords) {
    const auto& words = corvalo::fillerWords();
    ASSERT_EQ(words.size(), 170u);
    // The list holds duplicates, so the set of distinct words is smaller than 170.
    EXPECT_LT(std::set<std::string>(words.begin(), words.end()).size(), words.size());
    for (const auto& word : words) {
        EXPECT_TRUE(std::all_of(word.begin(), word.end(), [](char c) {
            return c >= 'a' && c <= 'z';
        })) << word;
    }
}

TEST(RandomTextTest, RandomWordsDrawFromTheFillerWords) {
    SeedableRNG generator(0);
    EXPECT_EQ(corvalo::randomWords(0, generator), "");
    // Zero words takes no draw from the generator.
    EXPECT_EQ(generator, SeedableRNG(0));

    // Computed apart from this code: the high halves of the first draws times 170.
    SeedableRNG seeded(0xDEADBEEFCAFEBABEu);
    EXPECT_EQ(corvalo::randomWords(3, seeded), "tamen seltis cum");

    std::string three = corvalo::randomWords(3);
    // Filler words contain only letters, so two spaces in three words shows they are joined by
    // single spaces.
    EXPECT_EQ(std::count(three.begin(), three.end(), ' '), 2);
}

TEST(RandomTextTest, RandomStringsDrawFromTheSetsCharactersBelowU10000) {
    SeedableRNG generator(11);
    std::string digits = corvalo::randomString(5, CharacterSet::range(U'0', U'9'), generator);
    EXPECT_EQ(digits.size(), 5u);
    EXPECT_TRUE(
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_EQ(corvalo::randomString(5, CharacterSet::characters("q"), generator), "qqqqq");
    EXPECT_EQ(corvalo::randomString(0, CharacterSet::characters("q"), generator), "");
    // Every character of this range lies above U+FFFF, so nothing can be drawn and the result is
    // empty rather than shorter.
    EXPECT_EQ(corvalo::randomString(4, CharacterSet::range(0x1F600, 0x1F64F), generator), "");
    // An empty set likewise gives an empty string.
    EXPECT_EQ(corvalo::randomString(3, CharacterSet(), generator), "");

    // Surrogates set in the bitmap are passed over; the one scalar value beside them is drawn.
    auto withSurrogates = CharacterSet::range(0xD800, 0xDFFF).united(CharacterSet::characters("é"));
    // The count is in characters, not bytes: three é take six bytes of UTF-8.
    EXPECT_EQ(corvalo::randomString(3, withSurrogates, generator), "ééé");

    SeedableRNG a(99), b(99);
    EXPECT_EQ(corvalo::randomString(20, CharacterSet::alphanumerics(), a),
              corvalo::randomString(20, CharacterSet::alphanumerics(), b));
}

TEST(RandomTextTest, IndentLinesPrefixesEveryLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    for (auto [text, expected] : {
             Case{"a\nb", "  a\n  b"},
             Case{"", "  "},
             Case{"a\n", "  a\n  "},
             Case{"a\r\nb\r\n", "  a\r\n  b\r\n  "},
             Case{"a\rb", "  a\rb"},
         }) {
        // A prefix goes at the start and after each newline, so an empty text or a trailing
        // newline still gets one; a lone carriage return is not a line break.
        EXPECT_EQ(corvalo::indentLines(text, "  "), expected) << text;
    }
}

}  // namespace
