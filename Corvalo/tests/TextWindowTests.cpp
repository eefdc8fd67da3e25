/*
 * Checks two value types. Substring keeps a base text and a byte range, and it moves that window
 * by signed counts of user-perceived characters. The advancing forms return a new Substring over
 * the same base, the advance forms change it in place, and a move past either end throws
 * WindowError naming the side. Outcome, MoveCase and expectOutcomes turn each move into a range or
 * an error case, so whole tables compare at once. StringlyKeyedDictionary is keyed by an enum but
 * stores under each key's raw text, keeps texts that match no key through property list coding,
 * and compares and hashes as its raw dictionary.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Corvalo/StringlyKeyedDictionary.h"
#include "Corvalo/Substring.h"
#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"

namespace {

using corvalo::Substring;
using Case = Substring::WindowError::Case;
using Range = Substring::Range;

// What a move gives: a window (its text and byte range) or the error it throws.
struct Outcome {
    // Meant to hold exactly one of the two: window() fills range, fails() fills error.
    std::optional<Range> range;
    std::optional<Case> error;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome window(std::size_t lower, std::size_t upper) { return {Range{lower, upper}, {}}; }
Outcome fails(Case error) { return {{}, error}; }

// Lets googletest print an Outcome in failure messages; the error case shows as its integer value.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    if (outcome.range) {
        *out << "window " << outcome.range->lowerBound << "..<" << outcome.range->upperBound;
    } else {
        *out << "fails with " << static_cast<int>(*outcome.error);
    }
}

struct MoveCase {
    const char* name;
    std::function<Substring()> move;
    Outcome expected;
};

// Only WindowError is caught, so any other exception escapes and fails the test. range is read
// only when the move returned.
void expectOutcomes(const std::vector<MoveCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        try {
            outcome.range = c.move().range();
        } catch (const Substring::WindowError& error) {
            outcome.error = error.errorCase();
        }
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(SubstringWindow, EveryMoveWithinHelloWorld) {
    const std::string text = "hello world";
    const Substring W(text, {6, 11});
    const Substring H(text, {0, 5});
    const Substring empty(text, {3, 3});
    // Shifts keep the width. W (6..11) moved by -6 lands on 0..5, while -7 would put its lower end
    // at -1 and +1 its upper end at 12, past the 11-byte text. Moving one end alone can empty the
    // window: W's lower end +5 gives 11..11, while +6 would be 12. The extreme counts must still
    // report the side they point to.
    const std::vector<MoveCase> cases{
        {"W shifted -6", [&] { return W.advancingWindow(-6); }, window(0, 5)},
        {"W shifted -7", [&] { return W.advancingWindow(-7); }, fails(Case::exceedsLowerBound)},
        {"W shifted 1", [&] { return W.advancingWindow(1); }, fails(Case::exceedsUpperBound)},
        {"W shifted 0", [&] { return W.advancingWindow(0); }, window(6, 11)},
        {"H shifted 6", [&] { return H.advancingWindow(6); }, window(6, 11)},
        {"H shifted 7", [&] { return H.advancingWindow(7); }, fails(Case::exceedsUpperBound)},
        {"W to the start", [&] { return W.advancingWindowToStart(); }, window(0, 5)},
        {"H to the end", [&] { return H.advancingWindowToEnd(); }, window(6, 11)},
        {"empty to the end", [&] { return empty.advancingWindowToEnd(); }, window(11, 11)},
        {"empty to the start", [&] { return empty.advancingWindowToStart(); }, window(0, 0)},
        {"H upper +6", [&] { return H.advancingUpperBound(6); }, window(0, 11)},
        {"H upper +7", [&] { return H.advancingUpperBound(7); }, fails(Case::exceedsUpperBound)},
        {"H upper -5", [&] { return H.advancingUpperBound(-5); }, window(0, 0)},
        {"H upper -6", [&] { return H.advancingUpperBound(-6); }, fails(Case::exceedsLowerBound)},
        {"W lower -6", [&] { return W.advancingLowerBound(-6); }, window(0, 11)},
        {"W lower +5", [&] { return W.advancingLowerBound(5); }, window(11, 11)},
        {"W lower +6", [&] { return W.advancingLowerBound(6); }, fails(Case::exceedsUpperBound)},
        {"W lower -7", [&] { return W.advancingLowerBound(-7); }, fails(Case::exceedsLowerBound)},
        {"counts far beyond the text", [&] { return W.advancingWindow(INT64_MIN); },
         fails(Case::exceedsLowerBound)},
        {"counts far beyond the text, upwards", [&] { return H.advancingUpperBound(INT64_MAX); },
         fails(Case::exceedsUpperBound)},
    };
    expectOutcomes(cases);
    EXPECT_EQ(W.advancingWindow(-6).text(), "hello");
    EXPECT_EQ(H.advancingWindowToEnd().text(), "world");
    // Comparing addresses shows that the moved window refers to the same base object.
    EXPECT_EQ(&W.advancingWindow(-6).base(), &W.base()) << "moves share the base text";
}

// A flag made of two regional-indicator scalars (8 bytes), then "ab", then an e with a combining
// acute accent (3 bytes): four characters.
TEST(SubstringWindow, MovesCountUserPerceivedCharacters) {
    const std::string text = "\U0001F1EB\U0001F1F7abe\u0301";
    const Substring ab(text, {8, 10});
    // The flag spans bytes 0..8, a is 8..9, b is 9..10 and the accented e is 10..13. A shift of
    // one moves each end by one whole character. Shifted back, ab (8..10) takes its lower end over
    // the 8-byte flag to 0 and its upper end over b to 9. Shifted forward, the upper end crosses
    // all three bytes of the accented e to reach 13.
    const std::vector<MoveCase> cases{
        {"shifted back over the flag", [&] { return ab.advancingWindow(-1); }, window(0, 9)},
        {"shifted onto the accented e", [&] { return ab.advancingWindow(1); }, window(9, 13)},
        {"lower end over the flag", [&] { return ab.advancingLowerBound(-1); }, window(0, 10)},
        {"lower end past the flag", [&] { return ab.advancingLowerBound(-2); },
         fails(Case::exceedsLowerBound)},
        {"to the start", [&] { return ab.advancingWindowToStart(); }, window(0, 9)},
        {"to the end", [&] { return ab.advancingWindowToEnd(); }, window(9, 13)},
        {"upper end over the accented e", [&] { return ab.advancingUpperBound(1); }, window(8, 13)},
    };
    expectOutcomes(cases);
    EXPECT_EQ(ab.advancingWindow(-1).text(), "\U0001F1EB\U0001F1F7a");

    // Byte 4 lies inside the flag, 14 is past the 13-byte text and 10..8 is reversed; the
    // constructor refuses each with out_of_range.
    EXPECT_THROW(Substring(text, {4, 8}), std::out_of_range) << "cuts the flag";
    EXPECT_THROW(Substring(text, {8, 14}), std::out_of_range) << "past the text";
    EXPECT_THROW(Substring(text, {10, 8}), std::out_of_range) << "reversed";
}

TEST(SubstringWindow, InPlaceMovesChangeTheWindowOrLeaveItAsItWas) {
    Substring window("hello world", {6, 11});
    EXPECT_THROW(window.advanceWindow(1), Substring::WindowError);
    EXPECT_EQ(window.range(), (Range{6, 11}));
    EXPECT_THROW(window.advanceLowerBound(6), Substring::WindowError);
    EXPECT_EQ(window.range(), (Range{6, 11}));

    // Trace: 6..11 shifted -6 is 0..5, upper -2 gives 0..3, and lower +1 gives 1..3 (el). To the
    // end keeps the width of two, giving 9..11; to the start gives 0..2.
    window.advanceWindow(-6);
    EXPECT_EQ(window.text(), "hello");
    window.advanceUpperBound(-2);
    window.advanceLowerBound(1);
    EXPECT_EQ(window.text(), "el");
    window.advanceWindowToEnd();
    EXPECT_EQ(window.text(), "ld");
    window.advanceWindowToStart();
    EXPECT_EQ(window.text(), "he");

    EXPECT_EQ(Substring::WindowError(Case::exceedsUpperBound).description(),
              "WindowError.exceedsUpperBound");
    EXPECT_EQ(Substring::WindowError(Case::exceedsLowerBound).code(), 0);
}

// apple and applesAgain share the raw text apple, so the dictionary sees two keys collide.
enum class Fruit { apple, pear, applesAgain };

std::string rawValue(Fruit fruit) {
    switch (fruit) {
        case Fruit::apple:
        case Fruit::applesAgain:
            return "apple";
        case Fruit::pear:
            return "pear";
    }
    return "";
}

using Basket = corvalo::StringlyKeyedDictionary<Fruit, std::vector<std::int64_t>>;

TEST(StringlyKeyedDictionary, StoresUnderRawTextsAndKeepsUnknownKeysThroughCoding) {
    // Entries are applied in order, so applesAgain's {3} replaces apple's {1} under the one text.
    const Basket twice{{Fruit::apple, {1}}, {Fruit::pear, {2}}, {Fruit::applesAgain, {3}}};
    EXPECT_EQ(twice.rawValue, (Basket::RawValue{{"apple", {3}}, {"pear", {2}}}))
        << "the later of two keys with one raw text wins";

    Basket basket = twice;
    // The closure edits the stored list in place, so pear goes from {2} to {2, 5}.
    basket.update(Fruit::pear, [](auto& list) { list->push_back(5); });
    EXPECT_EQ(basket[Fruit::pear], (std::vector<std::int64_t>{2, 5}));
    basket.set(Fruit::apple, std::nullopt);
    EXPECT_EQ(basket.rawValue, (Basket::RawValue{{"pear", {2, 5}}}));
    EXPECT_EQ(basket[Fruit::apple], std::nullopt);
    // with applies the change to a copy, leaving the const twice with its two entries.
    EXPECT_EQ(twice.with([](Basket& b) { b.set(Fruit::apple, std::nullopt); }).rawValue.size(), 1u);

    using platform::PropertyListArray;
    using platform::PropertyListDictionary;
    using platform::PropertyListValue;
    // plum matches no Fruit and pear holds an empty list. Both survive decoding, and encoding the
    // result gives back the same property list.
    const PropertyListValue stored(PropertyListDictionary{{"apple", PropertyListArray{1}},
                                                          {"plum", PropertyListArray{7, 8}},
                                                          {"pear", PropertyListArray{}}});
    const auto decoded = platform::PropertyListDecoder().decodeFromPropertyList<Basket>(stored);
    EXPECT_EQ(decoded.rawValue.at("plum"), (std::vector<std::int64_t>{7, 8}))
        << "a text that matches no key is kept";
    EXPECT_EQ(platform::PropertyListEncoder().encodeToPropertyList(decoded), stored);
    EXPECT_EQ(decoded, Basket(decoded.rawValue));
    EXPECT_THROW(platform::PropertyListDecoder().decodeFromPropertyList<Basket>(
                     PropertyListValue(PropertyListDictionary{{"apple", "not a list"}})),
                 platform::DecodingError);
}

// same is built from another enumerator in another order, yet it equals one because applesAgain
// and apple store under the same text.
TEST(StringlyKeyedDictionary, EqualityAndHashAreThoseOfTheRawDictionary) {
    using Counts = corvalo::StringlyKeyedDictionary<Fruit, std::int64_t>;
    const Counts one{{Fruit::apple, 1}, {Fruit::pear, 2}};
    const Counts same{{Fruit::pear, 2}, {Fruit::applesAgain, 1}};
    const Counts other{{Fruit::apple, 1}, {Fruit::pear, 3}};
    EXPECT_EQ(one, same);
    EXPECT_EQ(std::hash<Counts>{}(one), std::hash<Counts>{}(same));
    EXPECT_NE(one, other);
    EXPECT_NE(std::hash<Counts>{}(one), std::hash<Counts>{}(other));
}

}  // namespace
