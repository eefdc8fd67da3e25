/*
 * Checks two sorting helpers. sortedByPriority orders a range by a key function, with an optional
 * tie-breaker. Sortifier pairs a value with a number that leads its comparison, falling back to
 * the value's own tiebreakPrecedes. The Sortifier tests also cover hashing, member access through
 * the wrapper, and property-list coding. There the number sits beside the value's own keys, and a
 * decoding configuration can supply or derive a missing number. Record is the small value type
 * both Sortifier tests wrap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvalo/SortedByPriority.h"
#include "Corvalo/Sortifier.h"
#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"

namespace {

using corvalo::Sortifier;
using platform::PropertyListDictionary;
using platform::PropertyListValue;

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SortedByPriority, SortsByKeyStablyOrByTheTieBreaker) {
    const std::vector<std::string> words{"pear", "fig", "apple", "kiwi", "date", "yam"};
    auto length = [](const std::string& word) { return word.size(); };

    // The lengths are pear 4, fig 3, apple 5, kiwi 4, date 4 and yam 3, so fig and yam lead, and
    // pear, kiwi and date follow in input order.
    EXPECT_EQ(corvalo::sortedByPriority(words, length),
              (std::vector<std::string>{"fig", "yam", "pear", "kiwi", "date", "apple"}))
        << "equal lengths keep their input order";
    // The tie-breaker reorders only words of equal length, giving date, kiwi, pear.
    EXPECT_EQ(corvalo::sortedByPriority(
                  words, length, [](const std::string& a, const std::string& b) { return a < b; }),
              (std::vector<std::string>{"fig", "yam", "date", "kiwi", "pear", "apple"}));
    EXPECT_TRUE(corvalo::sortedByPriority(std::vector<std::string>{}, length).empty());
}

TEST(SortedByPriority, AFailingKeyFunctionFailsTheSort) {
    const std::vector<int> numbers{5, 4, 3, 2, 1};
    auto key = [](int n) {
        if (n == 3) throw std::runtime_error("no key for 3");
        return n;
    };
    // The exception from the key function reaches the caller.
    EXPECT_THROW(corvalo::sortedByPriority(numbers, key), std::runtime_error);
}

// Keys that are no strict weak order, and tie-breakers that contradict themselves, must still
// give every element back exactly once (the sanitizer build checks that nothing reads outside
// the elements on the way).
TEST(SortedByPriority, StaysWellDefinedForKeysAndTieBreakersThatAreNoOrder) {
    std::vector<double> keys;
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {
        // Every third key is NaN, which compares unordered with everything; the rest lie in 0 to
        // 49.
        keys.push_back(i % 3 == 0 ? nan : static_cast<double>(random() % 50));
    }
    auto identity = [](double d) { return d; };
    // The keys are never negative, so -1 stands in for NaN when comparing the contents.
    auto contents = [](std::vector<double> values) {
        for (double& value : values) {
            // NaN never equals itself, so it is mapped to -1 before the sorted contents are
            // compared.
            if (std::isnan(value)) value = -1;
        }
        std::ranges::sort(values);
        return values;
    };
    auto samePermutation = [&](const std::vector<double>& result) {
        return contents(result) == contents(keys);
    };

    EXPECT_TRUE(samePermutation(corvalo::sortedByPriority(keys, identity)));
    EXPECT_TRUE(samePermutation(
        corvalo::sortedByPriority(keys, identity, [](double, double) { return true; })));
    EXPECT_TRUE(samePermutation(corvalo::sortedByPriority(
        keys, [](double) { return 0; }, [&](double, double) { return random() % 2 == 0; })));

    // Without NaN the result is ordered.
    EXPECT_EQ(corvalo::sortedByPriority(std::vector<double>{3, 1, 2}, identity),
              (std::vector<double>{1, 2, 3}));
}

struct Record {
    std::string name;

    // Sortifier falls back to this when the numbers are equal, so "a" comes before "b" at 1.5.
    bool tiebreakPrecedes(const Record& other) const { return name < other.name; }
    friend bool operator==(const Record&, const Record&) = default;

    // Only the name is coded; the Sortifier adds its number as a sibling key.
    void encode(platform::Encoder& encoder) const {
        auto container = encoder.container();
        container.encode(name, "name");
    }
    static Record decode(const platform::Decoder& decoder) {
        return {decoder.container().decode<std::string>("name")};
    }
};

}  // namespace

template <>
struct std::hash<Record> {
    // Hashes only the name, matching the defaulted equality, which compares only the name.
    std::size_t operator()(const Record& record) const {
        return std::hash<std::string>{}(record.name);
    }
};

namespace {

TEST(Sortifier, OrdersByNumberThenTieBreakerAndComparesNaNAsTheFloatingPointDoes) {
    using S = Sortifier<Record>;
    struct Case {
        const char* name;
        S a, b;
        bool less, greater, equal;
    };
    const std::vector<Case> cases{
        {"1 before 2 whatever they wrap", S({"z"}, 1), S({"a"}, 2), true, false, false},
        {"equal numbers go to the tie-breaker", S({"a"}, 1.5), S({"b"}, 1.5), true, false, false},
        {"equal numbers, equal values", S({"a"}, 1.5), S({"a"}, 1.5), false, false, true},
        {"NaN against 0", S({"a"}, nan), S({"b"}, 0), false, false, false},
        {"NaN against itself", S({"a"}, nan), S({"a"}, nan), false, false, false},
        {"the two zeros are equal", S({"a"}, 0.0), S({"a"}, -0.0), false, false, true},
    };
    // NaN is neither less, greater nor equal, even against itself, as with plain doubles; 0.0 and
    // -0.0 compare equal and so must hash equally.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.b < c.a, c.greater);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Hashes are compared only where the pair is equal, since unequal values may share a hash.
        if (c.equal) {
            EXPECT_EQ(std::hash<S>{}(c.a), std::hash<S>{}(c.b));
        }
    }

    const S wrapped(Record{"a"}, 7);
    // Comparing with a bare Record looks only at the wrapped value and ignores the 7.
    EXPECT_TRUE(wrapped == Record{"a"});
    EXPECT_TRUE(Record{"a"} == wrapped) << "either order, whatever the number";
    EXPECT_EQ(wrapped->name, "a");
    S changed = wrapped;
    // The arrow gives mutable access to the wrapped Record of this copy.
    changed->name = "b";
    EXPECT_EQ(changed.wrapped.name, "b");
    EXPECT_EQ(changed.sortingValue, 7) << "member access through the wrapper leaves the number";
}

TEST(Sortifier, CodesTheNumberBesideTheRecordsKeysAndDerivesAMissingOne) {
    using S = Sortifier<Record>;
    const platform::PropertyListEncoder encoder;
    const platform::PropertyListDecoder decoder;
    const S original(Record{"kiwi"}, 3);

    const PropertyListValue coded = encoder.encodeToPropertyList(original);
    // The number is stored as a double under sortingValue, in the same dictionary as name rather
    // than nested.
    EXPECT_EQ(coded,
              PropertyListValue(PropertyListDictionary{{"sortingValue", 3.0}, {"name", "kiwi"}}));
    EXPECT_EQ(decoder.decodeFromPropertyList<S>(coded), original);

    const PropertyListValue withoutNumber(PropertyListDictionary{{"name", "kiwi"}});
    try {
        decoder.decodeFromPropertyList<S>(withoutNumber);
        FAIL() << "decoding without a number must fail";
    } catch (const platform::DecodingError& error) {
        EXPECT_EQ(error.kind(), platform::DecodingError::Kind::keyNotFound);
        // Without a configuration, a missing number is a keyNotFound error naming sortingValue.
        EXPECT_EQ(error.subject(), "sortingValue");
    }

    const auto ten = S::DecodingConfiguration::defaultSortingValue(10);
    // The configuration fills in 10 only when the number is absent.
    EXPECT_EQ(decoder.decodeFromPropertyList<S>(withoutNumber, ten), S(Record{"kiwi"}, 10));
    EXPECT_EQ(decoder.decode<S>(encoder.encode(original), ten), original)
        << "a stored number wins over the configuration";
    const S::DecodingConfiguration byLength{
        [](const Record& record) { return static_cast<double>(record.name.size()); }};
    // The derived number is the name's length: "kiwi" gives 4.
    EXPECT_EQ(decoder.decodeFromPropertyList<S>(withoutNumber, byLength).sortingValue, 4);
    EXPECT_THROW(decoder.decodeFromPropertyList<S>(PropertyListValue(PropertyListDictionary{
                                                       {"sortingValue", "high"}, {"name", "kiwi"}}),
                                                   ten),
                 platform::DecodingError)
        << "a number of the wrong type is no missing number";

    // Nested in a record, the configuration is handed down through the keyed container.
    struct Shelf {
        S item;
        // The configuration given to the keyed container's decode reaches the nested Sortifier, so
        // its missing number becomes -1.
        static Shelf decode(const platform::Decoder& decoder) {
            return {decoder.container().decode<S>(
                "item", S::DecodingConfiguration::defaultSortingValue(-1))};
        }
    };
    const PropertyListValue shelf(PropertyListDictionary{{"item", withoutNumber}});
    EXPECT_EQ(decoder.decodeFromPropertyList<Shelf>(shelf).item, S(Record{"kiwi"}, -1));
}

}  // namespace
