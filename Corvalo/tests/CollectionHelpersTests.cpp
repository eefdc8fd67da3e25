/*
 * Exercises the generic collection helpers with small inputs whose answers are known: grouping by
 * a key, splitting by a predicate, two bisection searches that record their probe order, and small
 * conveniences over optionals, containers, queues and UTF-8 text. The search tests log each
 * element or index their callback sees, so they fix the exact visiting order as well as the
 * result. The text cases check how malformed UTF-8 turns into replacement characters before the
 * predicate sees it.
 */
#include "Corvalo/CollectionHelpers.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corvalo::BinarySearchComparisonResult;
using enum BinarySearchComparisonResult;

TEST(CollectionHelpers, NfurcateGroupsInSequenceOrderAndPassesFailuresOn) {
    EXPECT_TRUE(
        corvalo::nfurcate(std::vector<std::string>{}, [](auto& s) { return s[0]; }).empty());

    std::vector<std::string> items{"a1", "b1", "a2"};
    auto groups = corvalo::nfurcate(items, [](const std::string& s) { return s[0]; });
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups['a'], (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(groups['b'], (std::vector<std::string>{"b1"}));

    // The counter shows that grouping stops at the first throw: "a1" and "b1" are keyed, "a2"
    // never is, and the exception reaches the caller unchanged.
    int calls = 0;
    EXPECT_THROW(corvalo::nfurcate(items,
                                   [&](const std::string& s) {
                                       ++calls;
                                       if (s == "b1") throw std::runtime_error("no key");
                                       return s[0];
                                   }),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
}

TEST(CollectionHelpers, BinaryFilterSplitsByTest) {
    auto even = [](int n) { return n % 2 == 0; };
    auto split = corvalo::binaryFilter(std::vector<int>{1, 2, 3, 4}, even);
    EXPECT_EQ(split.pass, (std::vector<int>{2, 4}));
    EXPECT_EQ(split.fail, (std::vector<int>{1, 3}));
    // An empty input must compare equal to a default-constructed result, so both lists come back
    // empty.
    EXPECT_EQ(corvalo::binaryFilter(std::vector<int>{}, even), corvalo::BinaryFilterResult<int>{});
}

TEST(CollectionHelpers, BisectToFirstIndex) {
    struct Case {
        std::vector<int> items;
        std::optional<std::ptrdiff_t> position;
        std::vector<int> probed;
    };
    // The predicate is false and then true along each list. In {1, 3, 5, 7} the probes are 3, then
    // 5, then 5 again, so the last probe sits at the returned index 2. In {5, 7} the search
    // likewise asks about 5 twice. An empty list probes nothing.
    const std::vector<Case> cases{
        {{1, 3, 5, 7}, 2, {3, 5, 5}},
        {{1, 3}, std::nullopt, {1, 3}},
        {{5, 7}, 0, {5, 5}},
        {{}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> probed;
        auto found = corvalo::bisectToFirstIndex(c.items, [&](int n) {
            probed.push_back(n);
            return n >= 5;
        });
        std::optional<std::ptrdiff_t> position;
        if (found) position = *found - c.items.begin();
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(probed, c.probed);
    }
}

TEST(CollectionHelpers, BinarySearchFirstIndexProbesAsBisection) {
    struct Case {
        std::vector<int> items;
        int sought;
        std::optional<std::ptrdiff_t> position;
        std::vector<std::ptrdiff_t> probed;
    };
    // An exact match ends the search on the probe that finds it, so {5, 5, 5, 5} yields index 1,
    // where the first probe lands, not the leftmost 5. Without a match the probes follow the same
    // course as in the bisection test: {1, 3} seeking 0 looks at index 0 twice and finds nothing.
    const std::vector<Case> cases{
        {{5, 5, 5, 5}, 5, 1, {1}},
        {{1, 3}, 3, 1, {0, 1}},
        {{1, 3}, 0, std::nullopt, {0, 0}},
        {{1, 3, 5}, 9, std::nullopt, {1, 2}},
        {{4}, 4, 0, {0}},
        {{}, 4, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::ptrdiff_t> probed;
        auto compare = [&](const int& n) {
            // The pointer difference turns the element into its index, which holds only if the
            // search hands the callback a reference into c.items itself.
            probed.push_back(&n - c.items.data());
            return n < c.sought    ? proposedElementIsLess
                   : n == c.sought ? proposedElementIsExactMatch
                                   : proposedElementIsGreater;
        };
        auto found = corvalo::binarySearchFirstIndex(c.items, compare);
        std::optional<std::ptrdiff_t> position;
        if (found) position = *found - c.items.begin();
        EXPECT_EQ(position, c.position) << c.sought;
        EXPECT_EQ(probed, c.probed) << c.sought;
    }
    std::vector<int> items{1, 3, 5};
    auto exact = [](int sought) {
        return [sought](int n) {
            return n < sought    ? proposedElementIsLess
                   : n == sought ? proposedElementIsExactMatch
                                 : proposedElementIsGreater;
        };
    };
    // The element variant returns the matched value instead of an iterator, and nullopt when 4
    // falls between 3 and 5.
    EXPECT_EQ(corvalo::binarySearchFirstElement(items, exact(5)), 5);
    EXPECT_EQ(corvalo::binarySearchFirstElement(items, exact(4)), std::nullopt);
}

TEST(CollectionHelpers, Conveniences) {
    std::vector<int> items{7, 8};
    EXPECT_EQ(corvalo::element(items, 1), 8);
    // Index 2 is one past the end of a two-element vector, so element gives nullopt rather than
    // reading out of range.
    EXPECT_EQ(corvalo::element(items, 2), std::nullopt);
    EXPECT_TRUE(corvalo::isOccupied(items));
    EXPECT_FALSE(corvalo::isOccupied(std::vector<int>{}));
    EXPECT_EQ(corvalo::emptyIsNil(std::string()), std::nullopt);
    EXPECT_EQ(corvalo::emptyIsNil(std::string("x")), "x");

    std::deque<int> queue{7};
    // popFirst removes the front element as it returns it, and gives nullopt once the deque is
    // empty.
    EXPECT_EQ(corvalo::popFirst(queue), 7);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(corvalo::popFirst(queue), std::nullopt);

    // nilIsEmpty gives a default-constructed value for nullopt and the held value otherwise.
    EXPECT_EQ(corvalo::nilIsEmpty(std::optional<std::string>{}), "");
    EXPECT_EQ(corvalo::nilIsEmpty(std::optional<std::vector<int>>{{1}}), std::vector<int>{1});

    auto decimalDigits = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    EXPECT_TRUE(corvalo::containsCharacter("a1", decimalDigits));
    EXPECT_FALSE(corvalo::containsCharacter("ab", decimalDigits));
    EXPECT_FALSE(corvalo::containsCharacter("", decimalDigits));
    auto isSnowman = [](char32_t c) { return c == U'\u2603'; };
    EXPECT_TRUE(corvalo::containsCharacter("x\u2603", isSnowman));
    EXPECT_FALSE(corvalo::containsCharacter("\xE2\x98", isSnowman));

    // A broken sequence is one replacement character; what follows it is read as it stands.
    auto isReplacement = [](char32_t c) { return c == U'\uFFFD'; };
    struct Case {
        const char* text;
        bool hasDigit;
        bool hasReplacement;
    };
    // Each literal is split after a \x escape because a hexadecimal escape would otherwise take in
    // the digit that follows it. Only the last two cases are expected to produce no replacement
    // character.
    for (const Case& c : {Case{"\xE2""1", true, true}, Case{"\xF0\x9F""12", true, true},
                          Case{"\xC3""7", true, true}, Case{"\x80""5", true, true},
                          Case{"\xC0\xB1", false, true},      // overlong '1'
                          Case{"\xED\xA0\x80", false, true}, // a surrogate
                          Case{"\xF4\x90\x80\x80", false, true},  // past U+10FFFF
                          Case{"\xE2\x98\x83", false, false}, Case{"abc", false, false}}) {
        // SCOPED_TRACE names a failing case by its raw bytes.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(corvalo::containsCharacter(c.text, decimalDigits), c.hasDigit);
        EXPECT_EQ(corvalo::containsCharacter(c.text, isReplacement), c.hasReplacement);
    }
}

}  // namespace
