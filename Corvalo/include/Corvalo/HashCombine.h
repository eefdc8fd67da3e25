#pragma once

#include <cstddef>
#include <functional>

namespace corvalo {

// Feeds one more hash into a running hash; the order of feeding matters.
inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <class T>
std::size_t hashCombine(std::size_t seed, const T& value) {
    return hashCombine(seed, std::hash<T>{}(value));
}

}  // namespace corvalo
