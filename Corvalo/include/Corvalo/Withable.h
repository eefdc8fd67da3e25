#pragma once

#include <utility>

namespace corvalo {

// Configure-and-return: hands a copy of the value to the block, which may change it in place,
// and returns the copy, so one value can be derived from another in one expression. When the
// block throws, the copy is dropped and the exception reaches the caller unchanged.
//
// For an object held by std::shared_ptr the copy is a second reference to the same object: the
// block's changes land on the object itself, which is returned (or whatever the block put in the
// reference it was handed).
template <class T, class Block>
T with(T value, Block&& block) {
    std::forward<Block>(block)(value);
    return value;
}

// The same as a member, for the package's own types: `key.with([](Key& k) { ... })`.
template <class Derived>
struct Withable {
    template <class Block>
    Derived with(Block&& block) const {
        return corvalo::with(static_cast<const Derived&>(*this), std::forward<Block>(block));
    }

    // Lets adopters default their own equality.
    friend bool operator==(const Withable&, const Withable&) = default;
};

}  // namespace corvalo
