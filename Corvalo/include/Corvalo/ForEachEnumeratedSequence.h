#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "Corvalo/Slice.h"

namespace corvalo {

template <class Element>
struct EnumeratedElement {
    std::int64_t offset = 0;
    Element element{};
    friend bool operator==(const EnumeratedElement&, const EnumeratedElement&) = default;
};

// Pairs every element of an integer-indexed collection with a number and is itself a
// random-access range of those pairs, so it can go wherever indexable data is needed.
//
// Two numberings, kept apart on purpose: walking it (begin/end) counts from 0, while reading by
// position (operator[]) gives the raw position. For a base whose positions start at 2, the
// first pair walked is (0, element) and the pair read at position 2 is (2, element).
//
// The base is held shared and never changed in place: replacing it with setBase() leaves every
// walk already begun on the old base.
template <IntegerIndexedCollection Base>
class ForEachEnumeratedSequence {
public:
    using BaseElement = std::remove_cvref_t<decltype(elementAt(std::declval<const Base&>(), 0))>;
    using Element = EnumeratedElement<BaseElement>;

    class Iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = Element;
        using difference_type = std::ptrdiff_t;
        using reference = Element;

        Iterator() = default;

        Element operator*() const {
            return Element{position_ - start_, elementAt(*sequence_, position_)};
        }
        Element operator[](difference_type n) const { return *(*this + n); }

        Iterator& operator++() {
            ++position_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++position_;
            return old;
        }
        Iterator& operator--() {
            --position_;
            return *this;
        }
        Iterator operator--(int) {
            Iterator old = *this;
            --position_;
            return old;
        }
        Iterator& operator+=(difference_type n) {
            position_ += n;
            return *this;
        }
        Iterator& operator-=(difference_type n) {
            position_ -= n;
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return static_cast<difference_type>(a.position_ - b.position_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.position_ == b.position_;
        }
        friend std::strong_ordering operator<=>(const Iterator& a, const Iterator& b) {
            return a.position_ <=> b.position_;
        }

    private:
        friend class ForEachEnumeratedSequence;
        Iterator(std::shared_ptr<const Base> sequence, std::int64_t position)
            : sequence_(std::move(sequence)),
              start_(corvalo::startIndex(*sequence_)),
              position_(position) {}

        // The base as it was when the walk began.
        std::shared_ptr<const Base> sequence_;
        std::int64_t start_ = 0;
        std::int64_t position_ = 0;
    };

    explicit ForEachEnumeratedSequence(Base base)
        : base_(std::make_shared<const Base>(std::move(base))) {}

    const Base& base() const { return *base_; }
    void setBase(Base base) { base_ = std::make_shared<const Base>(std::move(base)); }

    Iterator begin() const { return Iterator(base_, startIndex()); }
    Iterator end() const { return Iterator(base_, endIndex()); }

    std::int64_t startIndex() const { return corvalo::startIndex(*base_); }
    std::int64_t endIndex() const { return corvalo::endIndex(*base_); }
    std::size_t size() const { return static_cast<std::size_t>(endIndex() - startIndex()); }
    bool empty() const { return startIndex() == endIndex(); }

    // The pair at a raw position within [startIndex, endIndex): its offset is that position.
    Element operator[](std::int64_t position) const {
        return Element{position, elementAt(*base_, position)};
    }

private:
    std::shared_ptr<const Base> base_;
};

}  // namespace corvalo
