#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace handwell {

// The common shape of the accessibility name types: a value holding the platform's text
// for the name. Any text makes a valid name (a newer platform may know names that have no
// constant here); equality, order and hashing are those of the text. Names of different
// kinds never compare with each other. Each kind's constants are defined in its own source file
// rather than inline in its header: an inline variable made at run time gives every source
// that includes the header a guarded initialiser of its own, which the program runs, and keeps
// in memory, at start.
template <class Derived>
struct AXName {
    AXName(std::string rawValue) : rawValue(std::move(rawValue)) {}  // NOLINT: any text names
    AXName(const char* rawValue) : rawValue(rawValue) {}             // NOLINT
    AXName(std::string_view rawValue) : rawValue(rawValue) {}        // NOLINT

    std::string rawValue;

    friend bool operator==(const Derived& a, const Derived& b) { return a.rawValue == b.rawValue; }
    friend std::strong_ordering operator<=>(const Derived& a, const Derived& b) {
        return a.rawValue <=> b.rawValue;
    }
};

template <class Name>
struct AXNameHash {
    std::size_t operator()(const Name& name) const noexcept {
        return std::hash<std::string>{}(name.rawValue);
    }
};

}  // namespace handwell
