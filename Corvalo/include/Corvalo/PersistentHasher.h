#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Corvalo/HashingConveniences.h"
#include "Corvalo/Slice.h"
#include "Corvalo/Substring.h"
#include "Corvalo/Withable.h"
#include "platform/values/Data.h"
#include "platform/values/Date.h"
#include "platform/values/Decimal.h"
#include "platform/crypto/HashFunction.h"

namespace corvalo {

class PersistentHasher;

// How a type feeds its byte form into a PersistentHasher. A type of ours adopts persistent
// hashing with a member `void persistentHash(PersistentHasher&) const`; types we do not own are
// given a specialisation here with a static `hash(value, hasher)`.
template <class T>
struct PersistentHashing {};

template <class T>
concept PersistentHashable =
    requires(const T& value, PersistentHasher& hasher) {
        PersistentHashing<std::remove_cvref_t<T>>::hash(value, hasher);
    };

// A hash function whose digest depends only on a fixed byte form of the values fed, so the same
// value gives the same 16 bytes in every run on every machine: MD5 over the forms below. A
// value: a copy goes on independently from the same point. A moved-from hasher has no state:
// feeding or finishing it throws platform::HashFunctionError until a hasher is assigned to it.
class PersistentHasher : public Withable<PersistentHasher> {
public:
    // The finished MD5 value.
    class PersistentDigest {
    public:
        static constexpr std::size_t byteCount = 16;
        using Bytes = platform::MD5Digest::Bytes;

        explicit PersistentDigest(platform::MD5Digest digest) : internalDigest(digest) {}

        const Bytes& bytes() const { return internalDigest.bytes(); }
        const std::uint8_t* data() const { return internalDigest.data(); }
        static constexpr std::size_t size() { return byteCount; }
        auto begin() const { return internalDigest.begin(); }
        auto end() const { return internalDigest.end(); }

        // "PersistentDigest: " and the bytes as lowercase hex.
        std::string description() const {
            return "PersistentDigest: " + platform::detail::hexText(data(), byteCount);
        }

        friend bool operator==(const PersistentDigest&, const PersistentDigest&) = default;

        platform::MD5Digest internalDigest;
    };
    using Digest = PersistentDigest;

    static constexpr std::size_t blockByteCount = platform::MD5::blockByteCount;

    // A fresh MD5 computation; nothing fed.
    PersistentHasher() = default;

    // An empty range changes nothing.
    void update(const void* bytes, std::size_t count) {
        // Gathered bytes would otherwise hide the loss of the state until the next flush.
        internalHasher.requireState();
        // Values feed a few bytes at a time; gathering them saves a library call for each.
        if (count >= pending_.size()) {
            flush();
            internalHasher.update(bytes, count);
            return;
        }
        if (pendingCount_ + count > pending_.size()) {
            flush();
        }
        std::copy_n(static_cast<const std::uint8_t*>(bytes), count, pending_.data() + pendingCount_);
        pendingCount_ += count;
    }
    template <platform::ByteCollection R>
    void update(const R& bytes) {
        if constexpr (std::ranges::contiguous_range<R> && std::ranges::sized_range<R>) {
            update(std::ranges::data(bytes), std::ranges::size(bytes));
        } else {
            flush();
            internalHasher.update(bytes);
        }
    }

    // The digest of every byte fed so far; the hasher can go on being fed.
    PersistentDigest finalize() const {
        platform::MD5 finishing = internalHasher;
        finishing.update(pending_.data(), pendingCount_);
        return PersistentDigest(finishing.finalize());
    }

    // Feeds the value's form when it is present, and nothing when it is absent (unlike an
    // optional's own form, which marks absence with a 00 byte).
    template <PersistentHashable T>
    void combineIfPresent(const std::optional<T>& value) {
        if (value) {
            PersistentHashing<T>::hash(*value, *this);
        }
    }

    // The same, under the name that the feeding operations share.
    template <PersistentHashable T>
    void update(const std::optional<T>& value) {
        combineIfPresent(value);
    }

private:
    void flush() {
        internalHasher.update(pending_.data(), pendingCount_);
        pendingCount_ = 0;
    }

    // The MD5 state over every byte fed so far but the pending ones.
    platform::MD5 internalHasher;
    std::array<std::uint8_t, 256> pending_{};
    std::size_t pendingCount_ = 0;
};

using PersistentDigest = PersistentHasher::PersistentDigest;

// Feeds the value's byte form.
template <PersistentHashable T>
void persistentHash(const T& value, PersistentHasher& hasher) {
    PersistentHashing<std::remove_cvref_t<T>>::hash(value, hasher);
}

// The digest of the value alone.
template <PersistentHashable T>
PersistentDigest persistentHashValue(const T& value) {
    PersistentHasher hasher;
    persistentHash(value, hasher);
    return hasher.finalize();
}

// A half-open range of values, lowerBound included and upperBound excluded.
template <class Bound>
struct Range {
    static constexpr std::string_view persistentHashPrefix = "Range:";
    Bound lowerBound;
    Bound upperBound;
    friend bool operator==(const Range&, const Range&) = default;
};

// A closed range of values, both bounds included.
template <class Bound>
struct ClosedRange {
    static constexpr std::string_view persistentHashPrefix = "ClosedRange:";
    Bound lowerBound;
    Bound upperBound;
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

// ---- The byte forms. None writes a type tag, a length, a count or a separator unless noted.

// Types of ours: their own member.
template <class T>
    requires requires(const T& value, PersistentHasher& hasher) { value.persistentHash(hasher); }
struct PersistentHashing<T> {
    static void hash(const T& value, PersistentHasher& hasher) { value.persistentHash(hasher); }
};

// Integers: their width in bytes, least significant first (two's complement when signed).
template <FixedWidthInteger I>
struct PersistentHashing<I> {
    static void hash(I value, PersistentHasher& hasher) { updateInteger(hasher, value); }
};

// Floating-point numbers: the IEEE 754 bit pattern, least significant byte first.
template <FixedWidthFloatingPoint F>
struct PersistentHashing<F> {
    static void hash(F value, PersistentHasher& hasher) { updateFloatingPoint(hasher, value); }
};

// 01 for true, 00 for false.
template <>
struct PersistentHashing<bool> {
    static void hash(bool value, PersistentHasher& hasher) { updateBool(hasher, value); }
};

// Seconds since 2001-01-01 00:00:00 UTC as a double.
template <>
struct PersistentHashing<platform::Date> {
    static void hash(const platform::Date& value, PersistentHasher& hasher) {
        updateFloatingPoint(hasher, value.timeIntervalSinceReferenceDate());
    }
};

// The UTF-8 bytes of the decimal's standard text.
template <>
struct PersistentHashing<platform::Decimal> {
    static void hash(const platform::Decimal& value, PersistentHasher& hasher) {
        updateString(hasher, value.description());
    }
};

// Text and views into text: the UTF-8 bytes they span.
template <>
struct PersistentHashing<std::string> {
    static void hash(std::string_view value, PersistentHasher& hasher) {
        updateString(hasher, value);
    }
};
template <>
struct PersistentHashing<std::string_view> : PersistentHashing<std::string> {};
template <>
struct PersistentHashing<Substring> {
    static void hash(const Substring& value, PersistentHasher& hasher) {
        updateString(hasher, value.text());
    }
};

// Byte buffers: their bytes in order.
template <>
struct PersistentHashing<platform::Data> {
    static void hash(const platform::Data& value, PersistentHasher& hasher) {
        hasher.update(value.data(), value.size());
    }
};

// A prefix naming the kind of range, then the lower bound, then the upper bound.
template <class R>
struct PersistentHashingOfRange {
    static void hash(const R& value, PersistentHasher& hasher) {
        updateString(hasher, R::persistentHashPrefix);
        persistentHash(value.lowerBound, hasher);
        persistentHash(value.upperBound, hasher);
    }
};
template <PersistentHashable Bound>
struct PersistentHashing<Range<Bound>> : PersistentHashingOfRange<Range<Bound>> {};
template <PersistentHashable Bound>
struct PersistentHashing<ClosedRange<Bound>> : PersistentHashingOfRange<ClosedRange<Bound>> {};

namespace detail {

template <class Elements>
void persistentHashEach(const Elements& elements, PersistentHasher& hasher) {
    for (const auto& element : elements) {
        persistentHash(element, hasher);
    }
}

// Ascending by less-than. Floating-point NaNs, which compare with nothing, go last so the
// ordering stays strict and sorting stays defined.
struct AscendingOrder {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        if constexpr (std::floating_point<T>) {
            if (std::isnan(a) || std::isnan(b)) {
                return !std::isnan(a) && std::isnan(b);
            }
        }
        return a < b;
    }
};

template <class T>
concept Ordered = requires(const T& a, const T& b) {
    { a < b } -> std::convertible_to<bool>;
};

// Entries of an associative container in ascending key order; a container that already keeps
// that order is walked as it stands.
template <class Container, class KeyOf>
std::vector<const typename Container::value_type*> sortedEntries(const Container& container,
                                                                 KeyOf keyOf) {
    std::vector<const typename Container::value_type*> entries;
    entries.reserve(container.size());
    for (const auto& entry : container) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(), [&](const auto* a, const auto* b) {
        return AscendingOrder{}(keyOf(*a), keyOf(*b));
    });
    return entries;
}

template <class Container, class KeyOf, class Feed>
void feedAscending(const Container& container, KeyOf keyOf, Feed feed) {
    using Compare = typename Container::key_compare;
    if constexpr (std::same_as<Compare, std::less<typename Container::key_type>> &&
                  !std::floating_point<typename Container::key_type>) {
        for (const auto& entry : container) {
            feed(entry);
        }
    } else {
        for (const auto* entry : sortedEntries(container, keyOf)) {
            feed(*entry);
        }
    }
}

template <class Container, class KeyOf, class Feed>
    requires requires { typename Container::hasher; }
void feedAscending(const Container& container, KeyOf keyOf, Feed feed) {
    for (const auto* entry : sortedEntries(container, keyOf)) {
        feed(*entry);
    }
}

}  // namespace detail

// Arrays and slices: each element's form, first to last.
template <PersistentHashable T, class Allocator>
struct PersistentHashing<std::vector<T, Allocator>> {
    static void hash(const std::vector<T, Allocator>& value, PersistentHasher& hasher) {
        detail::persistentHashEach(value, hasher);
    }
};
template <PersistentHashable T, std::size_t N>
struct PersistentHashing<std::array<T, N>> {
    static void hash(const std::array<T, N>& value, PersistentHasher& hasher) {
        detail::persistentHashEach(value, hasher);
    }
};
template <PersistentHashable T, std::size_t Extent>
struct PersistentHashing<std::span<T, Extent>> {
    static void hash(std::span<T, Extent> value, PersistentHasher& hasher) {
        detail::persistentHashEach(value, hasher);
    }
};
template <class Base>
    requires PersistentHashable<typename Slice<Base>::value_type>
struct PersistentHashing<Slice<Base>> {
    static void hash(const Slice<Base>& value, PersistentHasher& hasher) {
        detail::persistentHashEach(value, hasher);
    }
};

// Dictionaries: entries in ascending key order, each key's form then its value's form.
template <class Map>
struct PersistentHashingOfDictionary {
    static void hash(const Map& value, PersistentHasher& hasher) {
        detail::feedAscending(
            value, [](const auto& entry) -> const auto& { return entry.first; },
            [&](const auto& entry) {
                persistentHash(entry.first, hasher);
                persistentHash(entry.second, hasher);
            });
    }
};
template <class K, class V, class Compare, class Allocator>
    requires PersistentHashable<K> && detail::Ordered<K> && PersistentHashable<V>
struct PersistentHashing<std::map<K, V, Compare, Allocator>>
    : PersistentHashingOfDictionary<std::map<K, V, Compare, Allocator>> {};
template <class K, class V, class Hash, class Equal, class Allocator>
    requires PersistentHashable<K> && detail::Ordered<K> && PersistentHashable<V>
struct PersistentHashing<std::unordered_map<K, V, Hash, Equal, Allocator>>
    : PersistentHashingOfDictionary<std::unordered_map<K, V, Hash, Equal, Allocator>> {};

// Sets: elements in ascending order.
template <class Set>
struct PersistentHashingOfSet {
    static void hash(const Set& value, PersistentHasher& hasher) {
        detail::feedAscending(
            value, [](const auto& element) -> const auto& { return element; },
            [&](const auto& element) { persistentHash(element, hasher); });
    }
};
template <class T, class Compare, class Allocator>
    requires PersistentHashable<T> && detail::Ordered<T>
struct PersistentHashing<std::set<T, Compare, Allocator>>
    : PersistentHashingOfSet<std::set<T, Compare, Allocator>> {};
template <class T, class Hash, class Equal, class Allocator>
    requires PersistentHashable<T> && detail::Ordered<T>
struct PersistentHashing<std::unordered_set<T, Hash, Equal, Allocator>>
    : PersistentHashingOfSet<std::unordered_set<T, Hash, Equal, Allocator>> {};

// Optionals: one 00 byte when absent; the wrapped value's form, unmarked, when present.
template <PersistentHashable T>
struct PersistentHashing<std::optional<T>> {
    static void hash(const std::optional<T>& value, PersistentHasher& hasher) {
        if (value) {
            persistentHash(*value, hasher);
        } else {
            const std::uint8_t absent = 0;
            hasher.update(&absent, 1);
        }
    }
};

}  // namespace corvalo

// In-process hashing of a digest: the same as the MD5 digest's of the same bytes.
template <>
struct std::hash<corvalo::PersistentDigest> {
    std::size_t operator()(const corvalo::PersistentDigest& digest) const noexcept {
        return std::hash<platform::MD5Digest>{}(digest.internalDigest);
    }
};
