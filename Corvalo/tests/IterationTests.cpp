#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include "Corvalo/ForEachEnumeratedSequence.h"
#include "Corvalo/ScanningIterator.h"
#include "Corvalo/Slice.h"

namespace {

using corvalo::EnumeratedElement;
using corvalo::ForEachEnumeratedSequence;
using corvalo::Slice;
using Pair = EnumeratedElement<char>;

template <class R>
auto collect(const R& range) {
    return std::vector(std::ranges::begin(range), std::ranges::end(range));
}

static_assert(std::ranges::random_access_range<ForEachEnumeratedSequence<std::vector<char>>>);
static_assert(std::ranges::random_access_range<ForEachEnumeratedSequence<Slice<std::string>>>);

TEST(ForEachEnumeratedSequence, WalkingCountsFromZeroWhileReadingGivesTheRawPosition) {
    struct Case {
        const char* name;
        ForEachEnumeratedSequence<Slice<std::vector<char>>> sequence;
        std::vector<Pair> walked;
        std::int64_t start, end;
        std::vector<Pair> read;  // at each position from start to end
    };
    const std::vector<char> abcd{'a', 'b', 'c', 'd'};
    const std::vector<Case> cases{
        {"whole",
         ForEachEnumeratedSequence(Slice(std::vector<char>{'a', 'b', 'c'}, 0, 3)),
         {{0, 'a'}, {1, 'b'}, {2, 'c'}},
         0,
         3,
         {{0, 'a'}, {1, 'b'}, {2, 'c'}}},
        {"positions 2 and 3",
         ForEachEnumeratedSequence(Slice(abcd, 2, 4)),
         {{0, 'c'}, {1, 'd'}},
         2,
         4,
         {{2, 'c'}, {3, 'd'}}},
        {"empty", ForEachEnumeratedSequence(Slice(abcd, 1, 1)), {}, 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(c.sequence), c.walked);
        EXPECT_EQ(c.sequence.startIndex(), c.start);
        EXPECT_EQ(c.sequence.endIndex(), c.end);
        EXPECT_EQ(std::ranges::size(c.sequence), c.walked.size());
        std::vector<Pair> read;
        for (auto p = c.sequence.startIndex(); p < c.sequence.endIndex(); ++p) {
            read.push_back(c.sequence[p]);
        }
        EXPECT_EQ(read, c.read);
        // Random access over the walk agrees with walking it.
        if (!c.walked.empty()) {
            EXPECT_EQ(*(c.sequence.end() - 1), c.walked.back());
            EXPECT_EQ(c.sequence.begin()[1], c.walked[1]);
        }
    }
}

TEST(ForEachEnumeratedSequence, PlainVectorsCountFromZeroAndAWalkKeepsItsOwnBase) {
    ForEachEnumeratedSequence sequence(std::vector<char>{'a', 'b', 'c'});
    EXPECT_EQ(sequence[1], (Pair{1, 'b'}));

    auto walk = sequence.begin();
    ++walk;
    sequence.setBase({'x', 'y'});
    EXPECT_EQ(*walk, (Pair{1, 'b'})) << "a walk begun before the change keeps the old base";
    EXPECT_EQ(*++walk, (Pair{2, 'c'}));
    EXPECT_EQ(collect(sequence), (std::vector<Pair>{{0, 'x'}, {1, 'y'}}));
    EXPECT_EQ(sequence[1], (Pair{1, 'y'}));
}

TEST(ScanningIterator, ScansRunsUpToADelimiterWithoutConsumingIt) {
    auto cursor = corvalo::scanningIterator(std::vector<int>{1, 0, 2, 3, 0});
    EXPECT_EQ(collect(cursor.scanUpTo(0)), (std::vector<int>{1}));
    EXPECT_EQ(cursor.index() - cursor.sequence().begin(), 1);
    EXPECT_EQ(cursor.scan(), 0);
    EXPECT_EQ(collect(cursor.scanUpTo(0)), (std::vector<int>{2, 3}));
    EXPECT_EQ(cursor.scan(), 0);
    EXPECT_TRUE(cursor.isAtEnd());
    EXPECT_TRUE(cursor.scanUpTo(0).empty());
    EXPECT_TRUE(cursor.isAtEnd());
    EXPECT_EQ(cursor.scan(), std::nullopt);
    EXPECT_EQ(cursor.peek(), std::nullopt);
    EXPECT_EQ(cursor.peekPrevious(), 0);
}

TEST(ScanningIterator, RunsByTest) {
    struct Case {
        const char* name;
        int threshold;  // the run stops at the first element of at least this
        std::vector<int> run;
        std::ptrdiff_t cursorAfter;
    };
    const std::vector<Case> cases{
        {"none passes: the rest, cursor at the end", 100, {4, 5, 6}, 3},
        {"the element under the cursor passes: empty, no move", 0, {}, 0},
        {"stops before the passing element", 6, {4, 5}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A list: any bidirectional collection will do, not only random-access ones.
        auto cursor = corvalo::scanningIterator(std::list<int>{4, 5, 6});
        const auto run = cursor.scanUpTo([&](int n) { return n >= c.threshold; });
        EXPECT_EQ(collect(run), c.run);
        EXPECT_EQ(std::distance(cursor.sequence().begin(), cursor.index()), c.cursorAfter);
    }
}

TEST(ScanningIterator, StepsBothWaysAndStopsAtTheEnds) {
    auto cursor = corvalo::scanningIterator(std::string("ab"));
    EXPECT_EQ(cursor.scanPrevious(), std::nullopt);
    EXPECT_EQ(cursor.peekPrevious(), std::nullopt);
    EXPECT_EQ(cursor.index(), cursor.sequence().begin());
    EXPECT_EQ(cursor.peek(), 'a');
    EXPECT_EQ(cursor.scan(), 'a');
    EXPECT_EQ(cursor.peekPrevious(), 'a');
    EXPECT_EQ(cursor.scanPrevious(), 'a');
    EXPECT_EQ(cursor.index(), cursor.sequence().begin());

    auto empty = corvalo::scanningIterator(std::vector<int>{});
    EXPECT_TRUE(empty.isAtEnd());
    EXPECT_EQ(empty.scan(), std::nullopt);
    EXPECT_EQ(empty.scanPrevious(), std::nullopt);
    EXPECT_EQ(empty.peek(), std::nullopt);
    EXPECT_EQ(empty.peekPrevious(), std::nullopt);
    EXPECT_TRUE(empty.scanUpTo(0).empty());
    EXPECT_TRUE(empty.scanUpTo([](int) { return false; }).empty());
}

TEST(ScanningIterator, ARunOutlivesTheCursorAndTheCollectionItWasMadeFrom) {
    std::optional<Slice<std::vector<std::string>>> run;
    {
        std::vector<std::string> words{"alpha", "beta", ";", "gamma"};
        auto cursor = corvalo::scanningIterator(words);
        words.assign(4, "changed after the cursor was made");
        run = cursor.scanUpTo(";");
        auto copy = cursor;
        EXPECT_EQ(copy.scan(), ";");
        EXPECT_EQ(cursor.peek(), ";") << "a copy moves on its own";
    }
    EXPECT_EQ(collect(*run), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(run->startIndex(), 0);
    EXPECT_EQ((*run)[1], "beta");
}

}  // namespace
