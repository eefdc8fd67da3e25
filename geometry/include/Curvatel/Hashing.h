#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace curvatel {

// Feeds numbers into one running hash, in order. Positive and negative zero feed alike so
// that values that compare equal hash equal.
class HashFeeder {
public:
    void feed(double value) {
        mix(value == 0 ? 0 : std::bit_cast<std::uint64_t>(value));
    }
    void feed(std::int64_t value) { mix(static_cast<std::uint64_t>(value)); }

    std::size_t value() const { return static_cast<std::size_t>(state_); }

private:
    void mix(std::uint64_t word) {
        // A 64-bit multiply-xorshift step: cheap, and every input bit reaches every
        // output bit.
        state_ ^= word + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
        state_ ^= state_ >> 33;
        state_ *= 0xff51afd7ed558ccdULL;
        state_ ^= state_ >> 33;
    }

    std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

}  // namespace curvatel
