#pragma once

#include <algorithm>
#include <concepts>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>

#include "Corvalo/Slice.h"

namespace corvalo {

// A cursor over its own copy of a bidirectional collection: it steps forwards and backwards,
// peeks without moving, and reads whole runs up to a delimiter. The cursor stands on the
// position of the next element a forward step reads, from the start to the end, both included.
//
// The collection is held shared and never changed, so copies of a cursor walk the same
// elements independently, and a run it hands out keeps the elements alive on its own.
template <class Base>
    requires std::ranges::bidirectional_range<const Base> && std::ranges::common_range<const Base>
class ScanningIterator {
public:
    using Position = std::ranges::iterator_t<const Base>;
    using Element = std::ranges::range_value_t<const Base>;
    using Run = Slice<Base>;

    explicit ScanningIterator(Base sequence)
        : sequence_(std::make_shared<const Base>(std::move(sequence))),
          index_(std::ranges::begin(*sequence_)) {}

    // A moved-from cursor stays usable: moving copies the shared collection's handle.
    ScanningIterator(const ScanningIterator&) = default;
    ScanningIterator& operator=(const ScanningIterator&) = default;

    const Base& sequence() const { return *sequence_; }
    Position index() const { return index_; }
    bool isAtEnd() const { return index_ == std::ranges::end(*sequence_); }

    // The element under the cursor, which then moves on; nothing at the end.
    std::optional<Element> scan() { return take(step(Direction::forwards)); }
    // Moves back one position and returns the element there; nothing at the start.
    std::optional<Element> scanPrevious() { return take(step(Direction::backwards)); }
    std::optional<Element> peek() const { return step(Direction::forwards).value; }
    std::optional<Element> peekPrevious() const { return step(Direction::backwards).value; }

    // The elements from the cursor up to, not including, the first one that passes the test;
    // the cursor stops on that element, so it is read next. When none passes, the rest of the
    // collection, and the cursor moves to the end.
    template <class Test>
        requires std::predicate<Test&, const Element&>
    Run scanUpTo(Test test) {
        const Position start = index_;
        const Position found = std::ranges::find_if(start, std::ranges::end(*sequence_), test);
        index_ = found;
        return Run(sequence_, start, found);
    }

    // The elements up to the next one equal to the delimiter, which is not consumed.
    Run scanUpTo(const Element& delimiter)
        requires std::equality_comparable<Element>
    {
        return scanUpTo([&delimiter](const Element& element) { return element == delimiter; });
    }

private:
    enum class Direction { forwards, backwards };

    struct Step {
        Position iteratedIndex;
        std::optional<Element> value;
    };

    // Where a step would take the cursor and what it would read, without moving it. No
    // position before the start is ever formed.
    Step step(Direction direction) const {
        if (direction == Direction::forwards) {
            if (isAtEnd()) return {index_, std::nullopt};
            return {std::next(index_), *index_};
        }
        if (index_ == std::ranges::begin(*sequence_)) return {index_, std::nullopt};
        const Position previous = std::prev(index_);
        return {previous, *previous};
    }

    std::optional<Element> take(Step step) {
        if (step.value) index_ = step.iteratedIndex;
        return std::move(step.value);
    }

    std::shared_ptr<const Base> sequence_;
    Position index_;
};

// A cursor over a copy of the collection.
template <std::ranges::bidirectional_range R>
    requires std::ranges::common_range<R>
ScanningIterator<std::remove_cvref_t<R>> scanningIterator(R&& collection) {
    return ScanningIterator<std::remove_cvref_t<R>>(std::forward<R>(collection));
}

}  // namespace corvalo
