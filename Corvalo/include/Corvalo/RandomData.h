#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include <platform/values/Data.h>
#include <platform/values/InputStream.h>

#include "Corvalo/Withable.h"

namespace corvalo {

// Anything that hands out 64-bit random values, one per call of next().
template <class G>
concept RandomNumberGenerator = requires(G& generator) {
    { generator.next() } -> std::same_as<std::uint64_t>;
};

// The system's secure random source (the kernel's getrandom).
struct SystemRandomNumberGenerator {
    std::uint64_t next();
};

// A small generator whose whole sequence follows from its seed, so that random bytes and texts
// can be reproduced: each step is s * 16807 + 12345 modulo 2^64, with 2^64 - 1 taken as 0.
struct SeedableRNG : Withable<SeedableRNG> {
    std::uint64_t initialSeed = 0;
    // The current state, which is also the value last returned.
    std::uint64_t currentSeedvalue = 0;

    // From the seed (or, without one, a seed drawn below 2^64 - 1 from the system's source),
    // advanced by the given number of steps.
    explicit SeedableRNG(std::optional<std::uint64_t> seed = std::nullopt, std::uint64_t steps = 0);
    // From both fields: the current state first, the initial seed second. A named creation, so
    // that SeedableRNG(seed, steps) never reads as the two fields.
    static SeedableRNG fromState(std::uint64_t currentSeedvalue, std::uint64_t initialSeed) {
        SeedableRNG generator(initialSeed);
        generator.currentSeedvalue = currentSeedvalue;
        return generator;
    }

    std::uint64_t next() { return currentSeedvalue = step(currentSeedvalue); }

    static constexpr std::uint64_t step(std::uint64_t state) {
        std::uint64_t next = state * 16807u + 12345u;
        return next == UINT64_MAX ? 0 : next;
    }

    friend bool operator==(const SeedableRNG&, const SeedableRNG&) = default;
};

// Fills bytes [start, end) of the range from the generator. Long runs take their bytes four at
// a time from the low half of 64-bit draws (each draw writes eight bytes, of which the next
// draw overwrites the upper four); the last (count mod 8) + 12 bytes, and every byte of a run of
// at most 16, come from one draw each. Nothing outside [start, end) is written; a range without
// storage is left alone. An offset past the range's end is refused (std::out_of_range) before
// anything is drawn or written; an end at or before the start writes nothing.
template <RandomNumberGenerator G>
void fillRandomBytes(std::span<std::uint8_t> range, std::size_t start,
                     std::optional<std::size_t> end, G& generator) {
    if (range.data() == nullptr) {
        return;
    }
    const std::size_t stop = end.value_or(range.size());
    if (start > range.size() || stop > range.size()) {
        throw std::out_of_range("fillRandomBytes: offsets past the end of the range");
    }
    if (stop <= start) {
        return;
    }
    const std::size_t count = stop - start;
    std::size_t singleStart = start;
    if (count >= 17) {
        const std::size_t wordLimit = count / 8 * 8 - 12;
        for (std::size_t position = start; position < wordLimit; position += 4) {
            std::uint64_t draw = generator.next();
            for (std::size_t byte = 0; byte < 8; ++byte) {
                range[position + byte] = static_cast<std::uint8_t>(draw >> (8 * byte));
            }
        }
        singleStart = std::max(wordLimit, start);
    }
    for (std::size_t position = singleStart; position < stop; ++position) {
        range[position] = static_cast<std::uint8_t>(generator.next());
    }
}

template <RandomNumberGenerator G>
platform::Data randomData(std::int64_t count, G& generator) {
    platform::Data data;
    if (count > 0) {
        data.bytes().resize(static_cast<std::size_t>(count));
        fillRandomBytes(std::span(data.bytes()), 0, std::nullopt, generator);
    }
    return data;
}

// A new buffer of count random bytes, owned by the caller; none for a count below 1.
template <RandomNumberGenerator G>
std::unique_ptr<std::uint8_t[]> randomRawBytes(std::int64_t count, G& generator) {
    if (count < 1) {
        return nullptr;
    }
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(count));
    fillRandomBytes(std::span(bytes.get(), static_cast<std::size_t>(count)), 0, std::nullopt,
                    generator);
    return bytes;
}

// A stream of random bytes that never ends. Every read advances `rng`; replacing it changes the
// source of every later byte.
template <RandomNumberGenerator G>
class RandomInputStream : public platform::InputStream {
public:
    explicit RandomInputStream(G generator) : rng(std::move(generator)) {}

    void open() override {}
    bool hasBytesAvailable() const override { return true; }
    ssize_t read(std::uint8_t* buffer, std::size_t maxLength) override {
        fillRandomBytes(std::span(buffer, maxLength), 0, std::nullopt, rng);
        return static_cast<ssize_t>(maxLength);
    }
    bool getBuffer(const std::uint8_t**, std::size_t*) override { return false; }

    G rng;
};

}  // namespace corvalo
