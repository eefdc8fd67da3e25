#include "Corvalo/BoxedCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Cache = corvalo::BoxedCache<std::string, std::int64_t>;

TEST(BoxedCacheTest, NamesItselfAfterItsTypesUnlessNamed) {
    EXPECT_EQ(Cache().name(), "Cache for [String : Int]");
    EXPECT_EQ(Cache("thumbnails").name(), "thumbnails");
    EXPECT_EQ(Cache().countLimit(), 0);  // the platform's default: no limit
}

TEST(BoxedCacheTest, StoresReadsAndRemovesThroughCallsAndSubscript) {
    Cache cache;
    cache.setValue(5, "k");
    EXPECT_EQ(cache.value("k"), 5);
    EXPECT_EQ(cache.value("never"), std::nullopt);

    cache["k"] = std::nullopt;
    EXPECT_EQ(cache.value("k"), std::nullopt);
    cache["j"] = 7;
    cache["j"].modify([](std::optional<std::int64_t>& value) { *value += 1; });
    EXPECT_EQ(std::optional<std::int64_t>(cache["j"]), 8);
    cache.removeAll();
    EXPECT_EQ(cache.value("j"), std::nullopt);
}

TEST(BoxedCacheTest, EvictsTheLeastRecentlyUsedAndHandsTheValueToTheCurrentHandler) {
    std::vector<std::int64_t> first, second;
    Cache cache(std::nullopt, 2, [&](const std::int64_t& value) { first.push_back(value); });
    cache.setValue(1, "a");
    cache.setValue(2, "b");
    EXPECT_EQ(cache.value("a"), 1);  // now b is the least recently used
    cache.setValue(3, "c");
    EXPECT_EQ(first, std::vector<std::int64_t>{2});
    EXPECT_EQ(cache.value("b"), std::nullopt);

    cache.setOnEvict([&](const std::int64_t& value) { second.push_back(value); });
    cache.setValue(4, "d");
    EXPECT_EQ(first, std::vector<std::int64_t>{2});
    EXPECT_EQ(second, std::vector<std::int64_t>{1});

    cache.removeValue("c");  // removals by the owner are not evictions
    EXPECT_EQ(second, std::vector<std::int64_t>{1});
}

TEST(BoxedCacheTest, CostsCountTowardsTheTotalCostLimit) {
    std::vector<std::int64_t> evicted;
    Cache cache(std::nullopt, std::nullopt,
                [&](const std::int64_t& value) { evicted.push_back(value); });
    cache.wrappedCache().setTotalCostLimit(10);
    cache.setValue(1, "a", 4);
    cache.setValue(2, "b", 4);
    cache.setValue(3, "c");  // no cost
    EXPECT_TRUE(evicted.empty());
    cache.subscript("d", 5) = 4;
    EXPECT_EQ(evicted, std::vector<std::int64_t>{1});
    EXPECT_EQ(cache.wrappedCache().totalCost(), 9u);
    // Alone over the limit: it is not kept, and is handed over as evicted; the others stay.
    cache.setValue(5, "huge", 11);
    EXPECT_EQ(evicted, (std::vector<std::int64_t>{1, 5}));
    EXPECT_EQ(cache.value("huge"), std::nullopt);
    EXPECT_EQ(cache.wrappedCache().count(), 3u);
    EXPECT_EQ(cache.wrappedCache().totalCost(), 9u);
    // Stored over an entry, it takes that entry's place, so that no stale value stays.
    cache.setValue(6, "b", 11);
    EXPECT_EQ(evicted, (std::vector<std::int64_t>{1, 5, 6}));
    EXPECT_EQ(cache.value("b"), std::nullopt);
    EXPECT_EQ(cache.value("c"), 3);
    EXPECT_EQ(cache.value("d"), 4);
    EXPECT_EQ(cache.wrappedCache().totalCost(), 5u);
    cache.removeAll();

    cache.setValue(6, "e");
    cache.setValue(7, "f");
    cache.setCountLimit(1);  // a lower limit evicts at once
    EXPECT_EQ(cache.value("e"), std::nullopt);
    EXPECT_EQ(cache.value("f"), 7);
}

TEST(BoxedCacheTest, EvictionHandlersMayCallBackAndThreadsMayShareTheCache) {
    Cache* self = nullptr;
    std::atomic<int> evictions{0};
    Cache cache(std::nullopt, 8, [&](const std::int64_t&) {
        ++evictions;
        (void)self->value("0");  // the handler runs outside the cache's lock
    });
    self = &cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                cache.setValue(i, std::to_string(t * 1000 + i % 50));
                (void)cache.value(std::to_string(i % 50));
                if (i % 100 == 0) {
                    cache.setOnEvict([&](const std::int64_t&) { ++evictions; });
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_LE(cache.wrappedCache().count(), 8u);
    EXPECT_GT(evictions.load(), 0);
}

// A value whose last copy, when it goes, reads the cache it was stored in: it must be let go
// outside the cache's lock, whichever call drops it.
struct CallingBack {
    explicit CallingBack(std::function<void()> onDestroy) : onDestroy(std::move(onDestroy)) {}
    CallingBack(const CallingBack&) = delete;
    ~CallingBack() { onDestroy(); }
    std::function<void()> onDestroy;
};

TEST(BoxedCacheTest, ValuesAreDroppedOutsideTheLock) {
    using Values = corvalo::BoxedCache<std::string, std::shared_ptr<CallingBack>>;
    Values cache(std::nullopt, 2);
    int dropped = 0;
    auto value = [&] {
        return std::make_shared<CallingBack>([&] {
            (void)cache.wrappedCache().count();
            ++dropped;
        });
    };
    cache.setValue(value(), "a");
    cache.setValue(value(), "a");  // replaced
    EXPECT_EQ(dropped, 1);
    cache.removeValue("a");
    cache.setValue(value(), "b");
    cache.setValue(value(), "c");
    cache.setValue(value(), "d");  // b evicted
    cache.removeAll();
    EXPECT_EQ(dropped, 5);
}

}  // namespace
