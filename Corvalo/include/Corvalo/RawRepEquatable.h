#pragma once

#include <concepts>
#include <type_traits>

namespace corvalo {

// For wrappers of a raw value (a public `rawValue` field): compares the wrapper directly with a
// raw value, in either order and with == or !=. Derive as `struct Code : RawRepEquatable<Code>`.
template <class Derived>
struct RawRepEquatable {
    template <class Raw>
    requires(!std::is_base_of_v<RawRepEquatable, std::remove_cvref_t<Raw>>) &&
        requires(const Derived& wrapper, const Raw& raw) {
        { wrapper.rawValue == raw } -> std::convertible_to<bool>;
    }
    friend bool operator==(const Derived& wrapper, const Raw& raw) {
        return wrapper.rawValue == raw;
    }

    // Lets adopters default their own equality.
    friend bool operator==(const RawRepEquatable&, const RawRepEquatable&) = default;
};

}  // namespace corvalo
