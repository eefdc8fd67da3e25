#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <platform/values/CharacterSet.h>

#include "Corvalo/RandomData.h"

namespace corvalo {

// 170 lowercase filler words in a pseudo-Latin style, some repeated so that they are drawn more
// often. Built once, on first use.
const std::vector<std::string>& fillerWords();

// An index below count, uniformly, from 64-bit draws: the high half of draw * count, drawing
// again while the low half falls in the biased stretch. count must be positive.
template <RandomNumberGenerator G>
std::uint64_t randomIndex(std::uint64_t count, G& generator) {
    unsigned __int128 product = static_cast<unsigned __int128>(generator.next()) * count;
    auto low = static_cast<std::uint64_t>(product);
    if (low < count) {
        const std::uint64_t threshold = (0 - count) % count;  // (2^64 - count) mod count
        while (low < threshold) {
            product = static_cast<unsigned __int128>(generator.next()) * count;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

// count filler words joined by single spaces.
template <RandomNumberGenerator G>
std::string randomWords(std::int64_t count, G& generator) {
    const auto& words = fillerWords();
    std::string text;
    for (std::int64_t i = 0; i < count && !words.empty(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += words[randomIndex(words.size(), generator)];
    }
    return text;
}
std::string randomWords(std::int64_t count);

// The characters of the set below U+10000 that are Unicode scalar values, as UTF-8 texts in
// ascending code-point order (surrogates are passed over).
std::vector<std::string> characterPool(const platform::CharacterSet& characters);

// length characters drawn from the set's pool; empty when the pool is.
template <RandomNumberGenerator G>
std::string randomString(std::int64_t length, const platform::CharacterSet& characters,
                         G& generator) {
    const std::vector<std::string> pool = characterPool(characters);
    std::string text;
    for (std::int64_t i = 0; i < length && !pool.empty(); ++i) {
        text += pool[randomIndex(pool.size(), generator)];
    }
    return text;
}
std::string randomString(std::int64_t length, const platform::CharacterSet& characters);

// The prefix, then the text with the prefix again after every line feed, also the one that
// ends a CR LF pair, so every line starts with it (an empty last line too).
std::string indentLines(std::string_view text, std::string_view prefix);

}  // namespace corvalo
