/*
 * Checks the seedable generator's step formula and the random byte helpers built on it: the input
 * stream, the range fill, and the data and raw-byte makers. CountingRNG wraps a SeedableRNG and
 * counts its calls to next. This lets the tests pin how many draws each fill takes while the bytes
 * stay those of the wrapped seed. Expected bytes and draw counts are fixed values, so any change
 * to the formula or the fill algorithm shows up here.
 */
#include "Corvalo/RandomData.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using corvalo::SeedableRNG;

// Counts the draws made through it.
struct CountingRNG {
    SeedableRNG inner;
    int draws = 0;
    // It counts before forwarding, so draws equals the number of next calls whatever the wrapped
    // generator returns.
    std::uint64_t next() {
        ++draws;
        return inner.next();
    }
};

TEST(SeedableRNGTest, StepsFollowTheGeneratorsFormula) {
    SeedableRNG zero(0);
    // Each step is state times 16807 plus 12345, modulo 2^64. From 0 the first result is 12345,
    // then 12345 × 16808 = 207494760, and so on.
    EXPECT_EQ(zero.next(), 12345u);
    EXPECT_EQ(zero.next(), 207494760u);
    EXPECT_EQ(zero.next(), 3487364443665u);
    EXPECT_EQ(zero.next(), 58612134204690000u);

    // 15595274977291546314 * 16807 + 12345 wraps to exactly 2^64 - 1, which is taken as 0.
    auto wrapping = SeedableRNG::fromState(15595274977291546314u, 1);
    EXPECT_EQ(wrapping.next(), 0u);
    // After the wrapped 0 the sequence goes on exactly as if seeded with 0, and fromState keeps
    // the given initial seed apart from the current state.
    EXPECT_EQ(wrapping.next(), 12345u);
    EXPECT_EQ(wrapping.initialSeed, 1u);

    // The second constructor argument advances the state that many steps, so this equals three
    // next calls on SeedableRNG(5), yet initialSeed still reports 5.
    SeedableRNG stepped(5, 3);
    SeedableRNG called(5);
    called.next();
    called.next();
    called.next();
    EXPECT_EQ(stepped, called);
    EXPECT_EQ(stepped.initialSeed, 5u);

    SeedableRNG unseeded;
    // Without a seed, the current state starts at the initial seed, which is never UINT64_MAX.
    EXPECT_EQ(unseeded.currentSeedvalue, unseeded.initialSeed);
    EXPECT_NE(unseeded.initialSeed, UINT64_MAX);
}

TEST(RandomInputStreamTest, ReadsTakeTheDrawsOfTheFillAlgorithm) {
    struct Case {
        std::size_t length;
        int draws;
    };
    // Up to 16 bytes take one draw per byte; longer reads take fewer draws than bytes, e.g. 40
    // bytes take 19.
    for (auto [length, draws] :
         {Case{0, 0}, Case{1, 1}, Case{16, 16}, Case{17, 14}, Case{24, 15}, Case{40, 19}}) {
        corvalo::RandomInputStream<CountingRNG> stream(CountingRNG{SeedableRNG(9), 0});
        // One extra sentinel byte catches writes past the requested length.
        std::vector<std::uint8_t> buffer(length + 1, 0xAA);
        stream.open();
        EXPECT_TRUE(stream.hasBytesAvailable());
        EXPECT_EQ(stream.read(buffer.data(), length), static_cast<ssize_t>(length));
        EXPECT_EQ(stream.rng.draws, draws) << length;
        EXPECT_EQ(buffer[length], 0xAA) << "wrote past " << length;
        // The stream never runs dry: bytes stay available after any read.
        EXPECT_TRUE(stream.hasBytesAvailable());
    }
}

TEST(RandomInputStreamTest, EqualSeedsGiveEqualBytesPinnedForSeed42) {
    corvalo::RandomInputStream<SeedableRNG> a(SeedableRNG(42)), b(SeedableRNG(42));
    std::array<std::uint8_t, 24> fromA{}, fromB{};
    a.read(fromA.data(), fromA.size());
    // The later full read overwrites these ten bytes, so only that read's bytes are checked; the
    // match shows nothing from this first read is carried over.
    b.read(fromB.data(), 10);
    b.rng = SeedableRNG(42);  // a replaced generator serves every later read
    b.read(fromB.data(), fromB.size());
    // Computed apart from this code from the generator's formula and the fill algorithm.
    const std::array<std::uint8_t, 24> expected = {0x9f, 0xf5, 0x0a, 0x00, 0xf2, 0xc9, 0x83, 0xcf,
                                                   0x17, 0x5f, 0x3f, 0xd5, 0x3a, 0x0f, 0x02, 0x87,
                                                   0x4a, 0x7f, 0x12, 0xf7, 0x5a, 0xef, 0x22, 0x67};
    EXPECT_EQ(fromA, expected);
    EXPECT_EQ(fromB, expected);
    const std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    // The stream hands out no internal buffer.
    EXPECT_FALSE(a.getBuffer(&buffer, &length));
}

TEST(RandomBytesTest, FillWritesOnlyTheRequestedRange) {
    std::vector<std::uint8_t> bytes(120, 0);
    CountingRNG generator{SeedableRNG(3), 0};
    corvalo::fillRandomBytes(std::span(bytes), 100, 120, generator);
    // Each of the 20 bytes from 100 to 120 costs one draw, and every byte before the start stays
    // zero.
    EXPECT_EQ(generator.draws, 20);  // the word part's limit (4) lies before the start
    for (std::size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }

    // An empty span with no end is an empty range and takes no draw.
    corvalo::fillRandomBytes(std::span<std::uint8_t>(), 0, std::nullopt, generator);
    EXPECT_EQ(generator.draws, 20);

    // Offsets past the end are refused before a byte is written; the buffer's neighbours, and
    // the generator, stay as they were.
    std::vector<std::uint8_t> wider(40, 0);
    const std::span<std::uint8_t> inner(wider.data() + 8, 16);
    const std::vector<std::pair<std::size_t, std::optional<std::size_t>>> outside = {
        {0, 17}, {17, std::nullopt}, {20, 30}, {4, 100}};
    for (const auto& [start, end] : outside) {
        EXPECT_THROW(corvalo::fillRandomBytes(inner, start, end, generator), std::out_of_range)
            << start;
    }
    // The whole 40-byte vector, inner view included, is still zero, so the range check comes
    // before any write.
    EXPECT_EQ(wider, std::vector<std::uint8_t>(40, 0));
    EXPECT_EQ(generator.draws, 20);
    corvalo::fillRandomBytes(inner, 9, 4, generator);  // an end before the start: nothing
    // A start equal to the size with no end is an empty range.
    corvalo::fillRandomBytes(inner, 16, std::nullopt, generator);
    EXPECT_EQ(generator.draws, 20);

    SeedableRNG seeded(1);
    // A length of zero gives empty data and a null raw pointer, without touching the generator.
    EXPECT_TRUE(corvalo::randomData(0, seeded).empty());
    EXPECT_EQ(corvalo::randomRawBytes(0, seeded), nullptr);
    EXPECT_EQ(seeded, SeedableRNG(1));
    SeedableRNG first(8), second(8);
    auto raw = corvalo::randomRawBytes(33, first);
    // From equal seeds both makers produce the same bytes.
    EXPECT_EQ(corvalo::randomData(33, second), platform::Data(raw.get(), 33));

    corvalo::SystemRandomNumberGenerator system;
    // The system generator is only checked for length, since its bytes cannot be predicted.
    EXPECT_EQ(corvalo::randomData(64, system).size(), 64u);
}

}  // namespace
