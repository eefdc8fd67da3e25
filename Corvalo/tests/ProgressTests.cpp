#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Corvalo/MultiProgressTracker.h"
#include "Corvalo/SimpleProgress.h"

namespace corvalo {
namespace {

constexpr std::uint64_t maxCount = std::numeric_limits<std::uint64_t>::max();
using Error = MultiProgressTracker::Error;

struct Numbers {
    std::uint64_t completed;
    std::uint64_t total;
    double fraction;
    std::int64_t mirrorCompleted;
    friend bool operator==(const Numbers&, const Numbers&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Numbers& n) {
        return out << n.completed << " / " << n.total << ", " << n.fraction << ", mirror "
                   << n.mirrorCompleted;
    }
};

Numbers numbersOf(const ProgressProvider& progress) {
    return {progress.completedUnitCount(), progress.totalUnitCount(), progress.fractionCompleted(),
            progress.foundationProgress().completedUnitCount()};
}

using Make = std::function<std::shared_ptr<SimpleProgress>()>;

// A progress made from the counts, then changed.
Make updated(std::uint64_t completed, std::uint64_t total,
             std::function<void(SimpleProgress&)> change) {
    return [=] {
        auto progress = SimpleProgress::fromCounts(completed, total);
        change(*progress);
        return progress;
    };
}

TEST(SimpleProgress, CountsAndFractionsStayConsistent) {
    struct Case {
        const char* name;
        Make make;
        Numbers expected;
    };
    const Case cases[] = {
        {"counts given the wrong way round",
         [] { return SimpleProgress::fromCounts(7, 3); },
         {3, 7, 3.0 / 7.0, 428'571}},
        {"0 / 0 is 0", [] { return SimpleProgress::fromCounts(0, 0); }, {0, 0, 0.0, 0}},
        {"fraction truncated to a count, then recomputed",
         [] { return SimpleProgress::fromFraction(10, 0.55); },
         {5, 10, 0.5, 500'000}},
        {"fraction above 1",
         [] { return SimpleProgress::fromFraction(10, 2); },
         {10, 10, 1.0, 1'000'000}},
        {"negative fraction", [] { return SimpleProgress::fromFraction(10, -1); }, {0, 10, 0.0, 0}},
        {"fraction of the largest total saturates",
         [] { return SimpleProgress::fromFraction(maxCount, 1.0); },
         {maxCount, maxCount, 1.0, 1'000'000}},
        {"fraction 0.25 kept on a total of 0",
         updated(0, 0, [](SimpleProgress& p) { p.updateFractionCompleted(0.25); }),
         {0, 0, 0.25, 250'000}},
        {"mirror truncates",
         updated(0, 1'000'000, [](SimpleProgress& p) { p.updateFractionCompleted(0.123456); }),
         {123'456, 1'000'000, 0.123456, 123'456}},
        {"a smaller total caps the completed count",
         updated(6, 10, [](SimpleProgress& p) { p.updateTotalUnitCount(4); }),
         {4, 4, 1.0, 1'000'000}},
        {"completed above the total is capped",
         updated(0, 10, [](SimpleProgress& p) { p.updateCompletedUnitCount(15); }),
         {10, 10, 1.0, 1'000'000}},
        {"not finite fractions are ignored",
         updated(3, 10,
                 [](SimpleProgress& p) {
                     p.updateFractionCompleted(NAN);
                     p.updateFractionCompleted(INFINITY);
                 }),
         {3, 10, 0.3, 300'000}},
        {"markComplete",
         updated(1, 8, [](SimpleProgress& p) { p.markComplete(); }),
         {8, 8, 1.0, 1'000'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto progress = c.make();
        EXPECT_EQ(numbersOf(*progress), c.expected);
        EXPECT_EQ(progress->foundationProgress().totalUnitCount(), 1'000'000);
    }
}

TEST(SimpleProgress, FiniteFractionsAndPercentTexts) {
    struct FractionCase {
        std::uint64_t completed, total;
        double expected;
    };
    for (auto [completed, total, expected] :
         {FractionCase{0, 0, 0.0}, FractionCase{5, 0, 1.0}, FractionCase{1, 4, 0.25}}) {
        EXPECT_EQ(finiteFraction(completed, total), expected) << completed << " / " << total;
    }
    struct PercentCase {
        double fraction;
        const char* text;
    };
    // The text is pinned: a locale with a decimal comma changes nothing.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (auto [fraction, text] :
         {PercentCase{0, "0%"}, PercentCase{1, "100%"}, PercentCase{0.5, "50%"},
          PercentCase{1.0 / 3.0, "33.3333%"}, PercentCase{2.0 / 3.0, "66.6667%"},
          PercentCase{0.123456, "12.3456%"}, PercentCase{0.0000001, "0%"}}) {
        EXPECT_EQ(progressPercentText(fraction), text) << fraction;
    }
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(SimpleProgress::fromCounts(1, 3)->description(), "SimpleProgress: 1 / 3 (33.3333%)");
}

TEST(SimpleProgress, EveryUpdateCallsTheBlocksInOrderOnTheUpdatingThread) {
    auto progress = SimpleProgress::fromCounts(0, 10);
    std::vector<std::string> calls;
    std::thread::id caller;
    for (const char* name : {"first", "second"}) {
        progress->addUpdateBlock([&, name](ProgressProvider& changed) {
            EXPECT_EQ(&changed, static_cast<ProgressProvider*>(progress.get()));
            caller = std::this_thread::get_id();
            calls.push_back(name + std::string{" "} + std::to_string(changed.completedUnitCount()));
        });
    }
    std::thread updater{[&] {
        progress->updateCompletedUnitCount(3);
        progress->updateFractionCompleted(NAN);  // ignored: no call
        progress->updateTotalUnitCount(20);
        progress->updateFractionCompleted(0.5);
        progress->markComplete();
    }};
    auto updaterId = updater.get_id();
    updater.join();
    EXPECT_EQ(caller, updaterId);
    progress->notifyUpdateBlocks();
    EXPECT_EQ(calls, (std::vector<std::string>{"first 3", "second 3", "first 3", "second 3",
                                               "first 10", "second 10", "first 20", "second 20",
                                               "first 20", "second 20"}));
}

TEST(MultiProgressTracker, WeightsAreFixedWhenAddedAndProductsTruncate) {
    auto tracker = MultiProgressTracker::make();
    EXPECT_EQ(numbersOf(*tracker), (Numbers{0, 0, 0.0, 0}));
    EXPECT_EQ(tracker->description(), "MultiProgressTracker: 0 / 0 (0%)\n\t");

    auto done = SimpleProgress::fromFraction(1, 1.0);
    auto half = SimpleProgress::fromFraction(10, 0.5);
    tracker->addChild(done, 1);
    tracker->addChild(half, 3);
    EXPECT_EQ(numbersOf(*tracker), (Numbers{1 + 1, 4, 0.5, 500'000}));
    EXPECT_EQ(tracker->parent(), nullptr);
    EXPECT_EQ(half->parent(), tracker);

    half->updateFractionCompleted(0.9);  // 3 × 0.9 = 2.7 contributes 2
    EXPECT_EQ(numbersOf(*tracker), (Numbers{3, 4, 0.75, 750'000}));

    // Without a weight the child's total counts, as it is at this moment.
    auto unweighted = SimpleProgress::fromCounts(0, 4);
    tracker->addChild(unweighted);
    EXPECT_EQ(tracker->totalUnitCount(), 8u);
    unweighted->updateTotalUnitCount(100);
    unweighted->markComplete();
    EXPECT_EQ(numbersOf(*tracker), (Numbers{7, 8, 0.875, 875'000}));

    // Weights and products that do not fit the count saturate.
    auto huge = MultiProgressTracker::make();
    huge->addChild(SimpleProgress::fromFraction(1, 1.0), maxCount);
    huge->addChild(SimpleProgress::fromFraction(1, 1.0), maxCount);
    EXPECT_EQ(numbersOf(*huge), (Numbers{maxCount, maxCount, 1.0, 1'000'000}));
}

TEST(MultiProgressTracker, ReportsTravelUpThroughNestedTrackersAndDescriptionsIndentPerLevel) {
    auto outer = MultiProgressTracker::make();
    auto inner = MultiProgressTracker::make();
    auto leaf = SimpleProgress::fromCounts(0, 2);
    inner->addChild(leaf, 2);
    inner->addChild(SimpleProgress::fromCounts(1, 1), 2);
    outer->addChild(inner, 10);
    outer->addChild(SimpleProgress::fromCounts(0, 5));

    std::vector<std::string> reports;
    inner->addUpdateBlock([&](ProgressProvider& p) {
        reports.push_back("inner " + std::to_string(p.completedUnitCount()));
    });
    outer->addUpdateBlock([&](ProgressProvider& p) {
        reports.push_back("outer " + std::to_string(p.completedUnitCount()));
    });
    leaf->updateCompletedUnitCount(1);
    // The outer tracker's block on the inner one came first.
    EXPECT_EQ(reports, (std::vector<std::string>{"outer 7", "inner 3"}));
    EXPECT_EQ(outer->description(),
              "MultiProgressTracker: 7 / 15 (46.6667%)\n"
              "\tMultiProgressTracker: 3 / 4 (75%)\n"
              "\t\tSimpleProgress: 1 / 2 (50%) (2 contributionUnits)\n"
              "\t\tSimpleProgress: 1 / 1 (100%) (2 contributionUnits) (10 contributionUnits)\n"
              "\tSimpleProgress: 0 / 5 (0%) (5 contributionUnits)");
}

TEST(MultiProgressTracker, RefusesAChildThatHasAParentOrWouldContainTheTracker) {
    auto child = SimpleProgress::fromCounts(0, 1);
    auto second = MultiProgressTracker::make();
    {
        auto first = MultiProgressTracker::make();
        first->addChild(child);
        try {
            second->addChild(child);
            ADD_FAILURE() << "the child was added twice";
        } catch (const Error& error) {
            EXPECT_EQ(error, Error{Error::Case::childProgressAlreadyHasParent});
            EXPECT_EQ(error.description(),
                      "MultiProgressTracker.Error.childProgressAlreadyHasParent");
        }
        EXPECT_THROW(first->addChild(child), Error);
        EXPECT_EQ(first->totalUnitCount(), 1u);
        EXPECT_EQ(second->totalUnitCount(), 0u);
        EXPECT_EQ(child->parent(), first);
    }
    // Once its tracker is gone the child is free again.
    second->addChild(child, 4);
    EXPECT_EQ(child->parent(), second);
    child->markComplete();
    EXPECT_EQ(second->completedUnitCount(), 4u);

    // Itself, or a tracker above it: refused, nothing changes.
    auto top = MultiProgressTracker::make();
    auto middle = MultiProgressTracker::make();
    top->addChild(middle);
    top->addChild(second);
    for (auto [tracker, candidate] : {std::pair{top, top}, std::pair{middle, top}}) {
        try {
            tracker->addChild(candidate);
            ADD_FAILURE() << "a cycle was made";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(),
                      "MultiProgressTracker.Error.childProgressWouldContainItself");
        }
    }
    EXPECT_EQ(top->parent(), nullptr);
    EXPECT_EQ(top->totalUnitCount(), 4u);
    EXPECT_EQ(middle->totalUnitCount(), 0u);
}

// Under ThreadSanitizer: updates, registrations and additions from many threads at once.
TEST(MultiProgressTracker, ConcurrentUpdatesAdditionsAndClaimsStaySound) {
    constexpr int threads = 6;
    constexpr int steps = 200;
    auto outer = MultiProgressTracker::make();
    auto tracker = MultiProgressTracker::make();
    outer->addChild(tracker, 1);
    std::atomic<int> outerReports{0};
    outer->addUpdateBlock([&](ProgressProvider&) { ++outerReports; });

    std::vector<std::shared_ptr<SimpleProgress>> children;
    for (int i = 0; i < threads; ++i) children.push_back(SimpleProgress::fromCounts(0, steps));
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            tracker->addChild(children[i], 10);
            for (int step = 1; step <= steps; ++step) {
                children[i]->updateCompletedUnitCount(step);
                (void)tracker->description();
                (void)outer->fractionCompleted();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(numbersOf(*tracker), (Numbers{threads * 10, threads * 10, 1.0, 1'000'000}));
    EXPECT_EQ(outer->fractionCompleted(), 1.0);
    EXPECT_GE(outerReports.load(), steps);

    // Two trackers racing for one child, and two trackers adding each other: one wins at most.
    for (int round = 0; round < 100; ++round) {
        auto a = MultiProgressTracker::make();
        auto b = MultiProgressTracker::make();
        auto contested = SimpleProgress::fromCounts(0, 1);
        std::atomic<int> wins{0};
        auto tryAdd = [&wins](const std::shared_ptr<MultiProgressTracker>& tracker,
                              const std::shared_ptr<ProgressProvider>& child) {
            try {
                tracker->addChild(child);
                ++wins;
            } catch (const Error&) {
            }
        };
        std::thread first{[&] { tryAdd(a, contested); }};
        std::thread second{[&] { tryAdd(b, contested); }};
        first.join();
        second.join();
        EXPECT_EQ(wins.load(), 1);

        wins = 0;
        std::thread third{[&] { tryAdd(a, b); }};
        std::thread fourth{[&] { tryAdd(b, a); }};
        third.join();
        fourth.join();
        EXPECT_LE(wins.load(), 1);
        EXPECT_FALSE(a->parent() == b && b->parent() == a);
    }
}

}  // namespace
}  // namespace corvalo
