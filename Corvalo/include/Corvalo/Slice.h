#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ranges>
#include <stdexcept>
#include <utility>

namespace corvalo {

// Collections whose elements are addressed by integer positions. A plain random-access range
// counts from 0; a Slice keeps the positions its elements have in its base, so the first
// element of a slice over positions 2 and 3 sits at position 2.
template <class C>
concept PositionedCollection = requires(const C& collection, std::int64_t position) {
    { collection.startIndex() } -> std::convertible_to<std::int64_t>;
    { collection.endIndex() } -> std::convertible_to<std::int64_t>;
    collection[position];
};

template <class C>
concept IntegerIndexedCollection = PositionedCollection<C> ||
    (std::ranges::random_access_range<const C>&& std::ranges::sized_range<const C>);

template <IntegerIndexedCollection C>
std::int64_t startIndex(const C& collection) {
    if constexpr (PositionedCollection<C>) {
        return collection.startIndex();
    } else {
        return 0;
    }
}

template <IntegerIndexedCollection C>
std::int64_t endIndex(const C& collection) {
    if constexpr (PositionedCollection<C>) {
        return collection.endIndex();
    } else {
        return static_cast<std::int64_t>(std::ranges::size(collection));
    }
}

// The element at an integer position; the caller keeps the position within
// [startIndex, endIndex).
template <IntegerIndexedCollection C>
decltype(auto) elementAt(const C& collection, std::int64_t position) {
    if constexpr (PositionedCollection<C>) {
        return collection[position];
    } else {
        return std::ranges::begin(collection)[static_cast<std::ptrdiff_t>(position)];
    }
}

// A run of consecutive elements of a base collection. The slice shares the base with whoever
// made it and keeps it alive, so a slice never dangles, whatever happens to its maker; the base
// is never changed through it. Over a random-access base, its positions are the base's.
template <std::ranges::forward_range Base>
class Slice {
public:
    using iterator = std::ranges::iterator_t<const Base>;
    using const_iterator = iterator;
    using value_type = std::ranges::range_value_t<const Base>;

    Slice(std::shared_ptr<const Base> base, iterator first, iterator last)
        : base_(std::move(base)), first_(first), last_(last) {}

    // A slice over the positions [start, end) of a copy of base; std::out_of_range when these
    // are not positions of base in order.
    Slice(Base base, std::int64_t start, std::int64_t end)
        requires std::ranges::random_access_range<const Base> &&
                 std::ranges::sized_range<const Base>
        : base_(std::make_shared<const Base>(std::move(base))) {
        const auto size = static_cast<std::int64_t>(std::ranges::size(*base_));
        if (start < 0 || start > end || end > size) {
            throw std::out_of_range("slice positions lie outside the base collection");
        }
        first_ = std::ranges::begin(*base_) + start;
        last_ = std::ranges::begin(*base_) + end;
    }

    iterator begin() const { return first_; }
    iterator end() const { return last_; }
    bool empty() const { return first_ == last_; }
    std::size_t size() const {
        return static_cast<std::size_t>(std::ranges::distance(first_, last_));
    }

    const Base& base() const { return *base_; }

    std::int64_t startIndex() const
        requires std::ranges::random_access_range<const Base>
    {
        return first_ - std::ranges::begin(*base_);
    }
    std::int64_t endIndex() const
        requires std::ranges::random_access_range<const Base>
    {
        return last_ - std::ranges::begin(*base_);
    }
    // The element at a position of the base, which lies within [startIndex, endIndex).
    decltype(auto) operator[](std::int64_t position) const
        requires std::ranges::random_access_range<const Base>
    {
        return std::ranges::begin(*base_)[static_cast<std::ptrdiff_t>(position)];
    }

private:
    std::shared_ptr<const Base> base_;
    iterator first_{};
    iterator last_{};
};

}  // namespace corvalo
