#include "Corvalo/PersistentHasher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Corvalo/NullCodable.h"
#include "Corvalo/ScanningIterator.h"
#include "Corvalo/Slice.h"
#include "Corvalo/Substring.h"

namespace corvalo {
namespace {

// A value of several parts adopts persistent hashing by feeding each part in a fixed order.
struct Composite {
    std::int64_t number = 7;
    NullCodable<std::int64_t> nothing;
    std::optional<std::int64_t> absent;

    void persistentHash(PersistentHasher& hasher) const {
        corvalo::persistentHash(number, hasher);
        corvalo::persistentHash(nothing, hasher);
        corvalo::persistentHash(absent, hasher);
    }
};

template <class T>
std::function<PersistentDigest()> digestOf(T value) {
    return [value = std::move(value)] { return persistentHashValue(value); };
}

// Expected digests computed independently (Python's hashlib over struct.pack'ed bytes).
TEST(PersistentHasher, EveryByteFormGivesItsReferenceDigest) {
    const std::string empty = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string abc = "900150983cd24fb0d6963f7d28e17f72";
    const std::string falseByte = "93b885adfe0da089cdf634904fd59f71";
    const std::string oneTwo = "b9ec8ed625522460f4aa2ccb64026f00";  // 1 "one" 2 "two", Int64 keys
    const std::string oneTwoThree = "2a1dd1e1e59d0a384c26951e316cd7e6";  // Int32 1, 2, 3
    static const std::string longer = "xxabcxx";
    struct Row {
        const char* name;
        std::function<PersistentDigest()> digest;
        std::string expected;
    };
    const Row rows[] = {
        {"nothing fed", [] { return PersistentHasher().finalize(); }, empty},
        {"empty text", digestOf(std::string()), empty},
        {"empty data", digestOf(platform::Data()), empty},
        {"empty array", digestOf(std::vector<std::int64_t>()), empty},
        {"empty dictionary", digestOf(std::map<std::int64_t, bool>()), empty},
        {"empty set", digestOf(std::unordered_set<std::int32_t>()), empty},
        {"absent NullCodable", digestOf(NullCodable<std::int64_t>()), empty},
        {"text abc", digestOf(std::string("abc")), abc},
        {"substring abc", digestOf(std::string_view(longer).substr(2, 3)), abc},
        {"data abc", digestOf(platform::Data::fromString("abc")), abc},
        {"texts ab, c", digestOf(std::vector<std::string>{"ab", "c"}), abc},
        {"texts a, bc", digestOf(std::vector<std::string>{"a", "bc"}), abc},
        {"present NullCodable", digestOf(NullCodable<std::string>("abc")), abc},
        {"Int64 1", digestOf(std::int64_t{1}), "33cdeccccebe80329f1fdbee7f5874cb"},
        {"long long 1", digestOf(1LL), "33cdeccccebe80329f1fdbee7f5874cb"},
        {"Int32 1", digestOf(std::int32_t{1}), "4352d88a78aa39750bf70cd6f27bcaa5"},
        {"UInt16 0x1234", digestOf(std::uint16_t{0x1234}), "199778cca10be53c511dfe2dfbfaa6f5"},
        {"Int8 -1", digestOf(std::int8_t{-1}), "00594fd4f42ba43fc1ca0427a0576295"},
        {"UInt64 max", digestOf(std::numeric_limits<std::uint64_t>::max()),
         "c2cb56f4c5bf656faca0986e7eba0308"},
        {"Double 1.0", digestOf(1.0), "e02e0d84c1f7b647c18ab9646d57ec89"},
        {"Double -0.0", digestOf(-0.0), "b64ce5221a4762a03029d9f9832125d2"},
        {"Float 1.0", digestOf(1.0f), "429d81ed2795e3c586906c6c335aa136"},
#ifdef __FLT16_MANT_DIG__
        {"Float16 1.0", digestOf(static_cast<_Float16>(1.0f)), "a6ccbd9f07424f424c526eae0ba345db"},
#endif
        {"true", digestOf(true), "55a54008ad1ba589aa210d2629c1df41"},
        {"false", digestOf(false), falseByte},
        {"absent optional Bool", digestOf(std::optional<bool>()), falseByte},
        {"present optional false", digestOf(std::optional<bool>(false)), falseByte},
        {"dictionary inserted 2 then 1",
         [] {
             std::unordered_map<std::int64_t, std::string> map;
             map.emplace(2, "two");
             map.emplace(1, "one");
             return persistentHashValue(map);
         },
         oneTwo},
        {"dictionary inserted 1 then 2",
         digestOf(std::map<std::int64_t, std::string>{{1, "one"}, {2, "two"}}), oneTwo},
        {"dictionary kept in descending order",
         digestOf(std::map<std::int64_t, std::string, std::greater<>>{{2, "two"}, {1, "one"}}),
         oneTwo},
        {"set 3, 1, 2", digestOf(std::unordered_set<std::int32_t>{3, 1, 2}), oneTwoThree},
        {"ordered set", digestOf(std::set<std::int32_t>{2, 3, 1}), oneTwoThree},
        {"array slice",
         [] {
             const std::vector<std::int32_t> numbers{9, 1, 2, 3, 9};
             return persistentHashValue(std::span(numbers).subspan(1, 3));
         },
         oneTwoThree},
        {"slice of a collection",
         digestOf(Slice<std::vector<std::int32_t>>({9, 1, 2, 3, 9}, 1, 4)), oneTwoThree},
        {"Int64 slice 2, 3", digestOf(Slice<std::vector<std::int64_t>>({1, 2, 3, 4}, 1, 3)),
         "ad168bade22ae3f21ed965e502233ccd"},
        {"empty slice", digestOf(Slice<std::vector<std::int64_t>>({1, 2}, 1, 1)), empty},
        {"slice a cursor read",
         [] {
             auto cursor = scanningIterator(std::vector<std::int32_t>{1, 2, 3, 0, 7});
             return persistentHashValue(cursor.scanUpTo(0));
         },
         oneTwoThree},
        {"window of a text", digestOf(Substring("xxabcxx", {2, 5})), abc},
        {"moved window of a text", digestOf(Substring("abcabc", {0, 3}).advancingWindow(3)),
         abc},
        {"half-open range 0..<5", digestOf(Range<std::int64_t>{0, 5}),
         "f34e91edac51d4242ad4413963ba5dce"},
        {"closed range 0...5", digestOf(ClosedRange<std::int64_t>{0, 5}),
         "81117dc8ca6e60e599e91c880f410803"},
        {"date 1.5 s after 2001", digestOf(platform::Date(1.5)),
         "7572bcab1358256a6469b8f1227ae9d8"},
        {"decimal 1.50", digestOf(*platform::Decimal::fromString("1.50")),
         "6008647277c4454cecd97d33c069f0ca"},
        {"composite 7, absent NullCodable, absent optional", digestOf(Composite()),
         "9a6be89e30e0d6e875e6588e7efa81c0"},
        {"two-byte letter", digestOf(std::string("\xC3\xA9")), "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hexString(row.digest()), row.expected);
    }
}

TEST(PersistentHasher, NaNInASetIsFedLastAndTheDigestIsRepeatable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::unordered_set<double> set{2.0, nan, 1.0};
    PersistentHasher expected;
    for (const double value : {1.0, 2.0, nan}) {
        persistentHash(value, expected);
    }
    EXPECT_EQ(persistentHashValue(set), expected.finalize());
    EXPECT_EQ(persistentHashValue(set), persistentHashValue(std::unordered_set<double>(set)));
}

TEST(PersistentHasher, CopiesGoOnIndependentlyAndCombineIfPresentFeedsOnlyAValue) {
    PersistentHasher hasher;
    updateString(hasher, "a");
    PersistentHasher copy = hasher;
    hasher.combineIfPresent(std::optional<std::string>("bc"));
    copy.combineIfPresent(std::optional<std::string>());
    copy.update(std::optional<bool>());
    EXPECT_EQ(hexString(hasher.finalize()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(copy.finalize(), persistentHashValue(std::string("a")));

    const PersistentHasher derived =
        PersistentHasher().with([](PersistentHasher& h) { updateBool(h, true); });
    EXPECT_EQ(derived.finalize(), persistentHashValue(true));
}

TEST(PersistentHasher, AMovedFromHasherRefusesUseInsteadOfEndingTheProcess) {
    PersistentHasher hasher;
    persistentHash(std::int64_t{1}, hasher);
    PersistentHasher taken = std::move(hasher);
    EXPECT_THROW(persistentHash(std::int64_t{2}, hasher), platform::HashFunctionError);
    EXPECT_THROW(hasher.update(platform::Data::fromString(std::string(300, 'x'))),
                 platform::HashFunctionError);
    EXPECT_THROW(hasher.finalize(), platform::HashFunctionError);
    PersistentHasher copy = hasher;
    EXPECT_THROW(persistentHash(true, copy), platform::HashFunctionError);
    // The state went with the move; an assigned hasher starts afresh.
    EXPECT_EQ(taken.finalize(), persistentHashValue(std::int64_t{1}));
    hasher = PersistentHasher();
    persistentHash(std::int64_t{2}, hasher);
    EXPECT_EQ(hasher.finalize(), persistentHashValue(std::int64_t{2}));
}

TEST(PersistentHasher, DigestsCompareHashAndDescribeThemselvesByTheirBytes) {
    const PersistentDigest abc = persistentHashValue(std::string("abc"));
    const auto md5 = platform::MD5::hash(std::string_view("abc"));
    EXPECT_EQ(abc.internalDigest, md5);
    EXPECT_EQ(abc, PersistentDigest(md5));
    EXPECT_NE(abc, persistentHashValue(std::string("abd")));
    EXPECT_EQ(std::hash<PersistentDigest>{}(abc), std::hash<platform::MD5Digest>{}(md5));
    EXPECT_EQ(abc.description(), "PersistentDigest: 900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(std::vector<std::uint8_t>(abc.begin(), abc.end()),
              std::vector<std::uint8_t>(md5.begin(), md5.end()));
    EXPECT_EQ(PersistentHasher::blockByteCount, 64u);
    EXPECT_EQ(PersistentDigest::byteCount, 16u);
}

// What has no stable byte form is refused when compiling, not hashed by accident.
static_assert(PersistentHashable<std::vector<std::optional<std::int16_t>>>);
static_assert(PersistentHashable<NullCodable<std::map<std::string, platform::Data>>>);
static_assert(!PersistentHashable<const char*>);
static_assert(!PersistentHashable<char>);
static_assert(!PersistentHashable<long double>);
static_assert(!PersistentHashable<NullCodable<const char*>>);
static_assert(!PersistentHashable<std::vector<void*>>);

}  // namespace
}  // namespace corvalo
