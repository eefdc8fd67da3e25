#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <ranges>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvalo {

namespace detail {

// A stable merge sort of positions 0..<count that stays well-defined for any goes-before test,
// including one that is no strict weak order (a NaN key, a tie-breaker that answers true both
// ways): every loop is bounded by the positions, never by what the test answered, so the result
// is always a permutation. Equal elements keep their input order, since an element of the right
// run is taken first only when it goes before the left one. A test that throws ends the sort.
template <class GoesBefore>
std::vector<std::size_t> stableMergeSortedPositions(std::size_t count, GoesBefore& goesBefore) {
    std::vector<std::size_t> positions(count);
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::vector<std::size_t> buffer(count);
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t lo = 0; lo < count; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, count);
            const std::size_t hi = std::min(lo + 2 * width, count);
            std::size_t left = lo;
            std::size_t right = mid;
            std::size_t out = lo;
            while (left < mid && right < hi) {
                if (goesBefore(positions[right], positions[left])) {
                    buffer[out++] = positions[right++];
                } else {
                    buffer[out++] = positions[left++];
                }
            }
            while (left < mid) buffer[out++] = positions[left++];
            while (right < hi) buffer[out++] = positions[right++];
        }
        positions.swap(buffer);
    }
    return positions;
}

template <class R>
std::vector<std::ranges::range_value_t<R>> sortedByTest(R&& range, auto&& goesBefore) {
    using Element = std::ranges::range_value_t<R>;
    std::vector<Element> elements;
    for (auto&& element : range) elements.push_back(element);
    auto test = [&](std::size_t a, std::size_t b) { return goesBefore(elements[a], elements[b]); };
    const std::vector<std::size_t> order = stableMergeSortedPositions(elements.size(), test);
    std::vector<Element> sorted;
    sorted.reserve(elements.size());
    for (std::size_t position : order) sorted.push_back(std::move(elements[position]));
    return sorted;
}

}  // namespace detail

// All elements in ascending order of a key computed from each, in a stable sort: elements with
// equal keys keep their input order. Keys are not kept: the key function runs for both
// elements of every comparison, and a failure it throws ends the sort and reaches the caller.
template <std::ranges::input_range R, class Key>
std::vector<std::ranges::range_value_t<R>> sortedByPriority(R&& range, Key&& key) {
    using Element = std::ranges::range_value_t<R>;
    return detail::sortedByTest(std::forward<R>(range), [&](const Element& a, const Element& b) {
        const auto keyA = key(a);
        const auto keyB = key(b);
        return keyA < keyB;
    });
}

// The same, with elements of equal keys put in the order the tie-breaker gives: it answers
// whether its first argument goes before its second.
template <std::ranges::input_range R, class Key, class TieBreaker>
std::vector<std::ranges::range_value_t<R>> sortedByPriority(R&& range, Key&& key,
                                                            TieBreaker&& tieBreaker) {
    using Element = std::ranges::range_value_t<R>;
    return detail::sortedByTest(std::forward<R>(range), [&](const Element& a, const Element& b) {
        const auto keyA = key(a);
        const auto keyB = key(b);
        if (keyA == keyB) return static_cast<bool>(tieBreaker(a, b));
        return static_cast<bool>(keyA < keyB);
    });
}

}  // namespace corvalo
