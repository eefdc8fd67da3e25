#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ranges>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Small operations on sequences, collections, optional values and text that programs use
// instead of writing the same loops again. All are pure functions of their arguments (except
// popFirst, which changes the collection it is given). A failure thrown by a caller's key
// function, test or comparison ends the operation at once and reaches the caller unchanged;
// no partial result is returned.
namespace corvalo {

template <std::ranges::input_range R>
using RangeElement = std::remove_cvref_t<std::ranges::range_reference_t<R>>;

// Groups the elements by key: each key that some element produced maps to those elements, in
// sequence order. The key function runs once per element, in order.
template <std::ranges::input_range R, class KeyFunction>
auto nfurcate(R&& range, KeyFunction&& key) {
    using Element = RangeElement<R>;
    using Key = std::remove_cvref_t<std::invoke_result_t<KeyFunction&, const Element&>>;
    std::unordered_map<Key, std::vector<Element>> groups;
    for (auto&& element : range) {
        Key k = key(static_cast<const Element&>(element));
        groups[std::move(k)].push_back(element);
    }
    return groups;
}

template <class Element>
struct BinaryFilterResult {
    std::vector<Element> pass;
    std::vector<Element> fail;
    friend bool operator==(const BinaryFilterResult&, const BinaryFilterResult&) = default;
};

// Splits the elements into those that pass the test and those that fail it, each in sequence
// order. The test runs once per element, in order.
template <std::ranges::input_range R, class Test>
BinaryFilterResult<RangeElement<R>> binaryFilter(R&& range, Test&& test) {
    BinaryFilterResult<RangeElement<R>> result;
    for (auto&& element : range) {
        if (test(static_cast<const RangeElement<R>&>(element))) {
            result.pass.push_back(element);
        } else {
            result.fail.push_back(element);
        }
    }
    return result;
}

// The position of an element that passes the test, found by bisection: for a collection in
// which every failing element comes before every passing one, the first passing position.
// Nothing for an empty collection (the test is never called) or when the last candidate fails.
template <std::ranges::random_access_range R, class Test>
std::optional<std::ranges::iterator_t<R>> bisectToFirstIndex(R&& range, Test&& test) {
    auto lo = std::ranges::begin(range);
    auto hi = std::ranges::end(range);
    if (lo == hi) return std::nullopt;
    while (hi - lo >= 2) {
        auto mid = lo + (hi - lo - 1) / 2;
        if (test(*mid)) {
            hi = mid + 1;
        } else {
            lo = mid + 1;
        }
        if (lo == hi) return std::nullopt;
    }
    if (test(*lo)) return lo;
    return std::nullopt;
}

// What a comparison says about the element it was offered, relative to the sought value.
enum class BinarySearchComparisonResult {
    proposedElementIsLess = 0,
    proposedElementIsExactMatch = 1,
    proposedElementIsGreater = 2,
};

// The position of an element the comparison calls an exact match, found by bisection; the
// search ends at the first match it probes. A greater element stays in the range, so it may
// be asked again.
template <std::ranges::random_access_range R, class Comparison>
std::optional<std::ranges::iterator_t<R>> binarySearchFirstIndex(R&& range, Comparison&& compare) {
    using enum BinarySearchComparisonResult;
    auto lo = std::ranges::begin(range);
    auto hi = std::ranges::end(range);
    if (lo == hi) return std::nullopt;
    while (hi - lo >= 2) {
        auto mid = lo + (hi - lo - 1) / 2;
        switch (compare(*mid)) {
            case proposedElementIsExactMatch:
                return mid;
            case proposedElementIsLess:
                lo = mid + 1;
                break;
            case proposedElementIsGreater:
                hi = mid + 1;
                break;
        }
        if (lo == hi) return std::nullopt;
    }
    if (compare(*lo) == proposedElementIsExactMatch) return lo;
    return std::nullopt;
}

// The element at the position binarySearchFirstIndex finds.
template <std::ranges::random_access_range R, class Comparison>
std::optional<RangeElement<R>> binarySearchFirstElement(R&& range, Comparison&& compare) {
    auto found = binarySearchFirstIndex(range, std::forward<Comparison>(compare));
    if (!found) return std::nullopt;
    return **found;
}

// The element at this index, or nothing when the index is not an element's (the end
// included).
template <std::ranges::random_access_range R>
std::optional<RangeElement<R>> element(R&& range, std::size_t index) {
    if (index >= static_cast<std::size_t>(std::ranges::size(range))) return std::nullopt;
    return std::ranges::begin(range)[static_cast<std::ptrdiff_t>(index)];
}

template <std::ranges::sized_range R>
bool isOccupied(const R& range) {
    return std::ranges::size(range) > 0;
}

// The collection, or nothing when it is empty.
template <class C>
std::optional<std::remove_cvref_t<C>> emptyIsNil(C&& collection) {
    if (std::ranges::empty(collection)) return std::nullopt;
    return std::forward<C>(collection);
}

// Removes and returns the first element; nothing, and no change, when empty.
template <class C>
std::optional<typename C::value_type> popFirst(C& collection) {
    if (collection.empty()) return std::nullopt;
    auto first = std::move(*collection.begin());
    collection.erase(collection.begin());
    return first;
}

// The value, or an empty one (an empty text, an empty collection).
template <class T>
T nilIsEmpty(const std::optional<T>& value) {
    return value ? *value : T{};
}

// Whether any character of the UTF-8 text belongs to the set: anything that answers a Unicode
// scalar value with a Boolean. Malformed bytes count as U+FFFD, one for each maximal part of a
// sequence that cannot be completed (as the Unicode standard recommends), so that the
// characters after them are read as they stand.
template <class CharacterSet>
bool containsCharacter(std::string_view text, const CharacterSet& set) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t scalar = 0xFFFD;
        std::size_t consumed = 1;
        if (lead < 0x80) {
            scalar = lead;
        } else if (lead >= 0xC2 && lead <= 0xF4) {
            const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // The second byte's range excludes overlong forms, surrogates and values past
            // U+10FFFF; later bytes are any continuation byte.
            const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            char32_t value = lead & (0x7F >> length);
            std::size_t k = 1;
            for (; k < length && i + k < text.size(); ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                const bool fits =
                    k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
                if (!fits) break;
                value = (value << 6) | (next & 0x3F);
            }
            consumed = k;
            if (k == length) scalar = value;
        }
        if (set(scalar)) return true;
        i += consumed;
    }
    return false;
}

}  // namespace corvalo
