#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "Corvalo/HashCombine.h"

namespace corvalo {

// Holds an object without owning it. Equality and hashing go through the referent's own value
// at the moment of the call: two boxes whose referents are both gone are equal.
template <class T>
class WeakBox {
public:
    WeakBox() = default;
    explicit WeakBox(const std::shared_ptr<T>& referent) : content_(referent) {}

    // The referent while it lives, else null.
    std::shared_ptr<T> content() const { return content_.lock(); }
    void setContent(const std::shared_ptr<T>& referent) { content_ = referent; }

    friend bool operator==(const WeakBox& lhs,
                           const WeakBox& rhs) requires std::equality_comparable<T> {
        auto left = lhs.content();
        auto right = rhs.content();
        if (!left || !right) {
            return !left && !right;
        }
        return *left == *right;
    }

private:
    std::weak_ptr<T> content_;
};

}  // namespace corvalo

template <class T>
requires requires(const T& value) { std::hash<T>{}(value); }
struct std::hash<corvalo::WeakBox<T>> {
    std::size_t operator()(const corvalo::WeakBox<T>& box) const {
        // An absent referent hashes as a marker of its own, as an absent optional does.
        auto referent = box.content();
        return referent ? corvalo::hashCombine(corvalo::hashCombine(0, std::size_t{1}), *referent)
                        : corvalo::hashCombine(0, std::size_t{0});
    }
};
