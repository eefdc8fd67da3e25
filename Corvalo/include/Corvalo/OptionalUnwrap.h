#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "Corvalo/OptionalError.h"

// Turning a value that may be absent into one that is present, or into an error. "May be absent"
// covers std::optional, std::shared_ptr and plain pointers; an absent value raises OptionalError
// for the wrapped type, carrying the caller's message and source position.
namespace corvalo {

namespace detail {

template <class N>
struct Nullable {};

template <class T>
struct Nullable<std::optional<T>> {
    using Wrapped = T;
    template <class O>
    static T take(O&& value) {
        return *std::forward<O>(value);
    }
};

template <class T>
struct Nullable<std::shared_ptr<T>> {
    using Wrapped = T;
    template <class O>
    static std::shared_ptr<T> take(O&& value) {
        return std::forward<O>(value);
    }
};

template <class T>
struct Nullable<T*> {
    using Wrapped = T;
    static T* take(T* value) { return value; }
};

[[noreturn]] void fatalUnwrap(const std::string& message, std::source_location location);

}  // namespace detail

// A value that may be absent: std::optional, std::shared_ptr or a plain pointer.
template <class N>
concept NullableValue = requires {
    typename detail::Nullable<std::remove_cvref_t<N>>::Wrapped;
};

// The type a nullable value wraps, and what unwrapping gives: the value itself for an optional,
// the (non-null) pointer for pointers.
template <NullableValue N>
using WrappedType = typename detail::Nullable<std::remove_cvref_t<N>>::Wrapped;
template <NullableValue N>
using UnwrappedType = decltype(detail::Nullable<std::remove_cvref_t<N>>::take(std::declval<N>()));

// Dynamic conversions that may fail, for unwrapCast. Each gives a nullable result; types of
// other libraries join by declaring a dynamicCast<To> overload in their own namespace.
template <class To>
std::optional<To> dynamicCast(const std::any& value) {
    if (const To* cast = std::any_cast<To>(&value)) {
        return *cast;
    }
    return std::nullopt;
}

template <class To, class... Alternatives>
std::optional<To> dynamicCast(const std::variant<Alternatives...>& value) {
    return std::visit(
        [](const auto& held) -> std::optional<To> {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(held)>, To>) {
                return held;
            } else {
                return std::nullopt;
            }
        },
        value);
}

template <class To, class From>
std::shared_ptr<To> dynamicCast(const std::shared_ptr<From>& value) {
    return std::dynamic_pointer_cast<To>(value);
}

template <class To, class From>
To* dynamicCast(From* value) {
    return dynamic_cast<To*>(value);
}

// Any other value converts only to its own type.
template <class To, class From>
std::optional<To> dynamicCast(const From& value) {
    if constexpr (std::is_same_v<From, To>) {
        return value;
    } else {
        return std::nullopt;
    }
}

// The wrapped value, or OptionalError<Wrapped> when the value is absent.
template <NullableValue N>
UnwrappedType<N> unwrap(N&& value, std::optional<std::string> message = std::nullopt,
                        std::source_location location = std::source_location::current()) {
    if (!value) {
        throw OptionalError<WrappedType<N>>::nilValue(std::move(message), location.line(),
                                                      location.file_name());
    }
    return detail::Nullable<std::remove_cvref_t<N>>::take(std::forward<N>(value));
}

// The wrapped value, or a copy of the given error, thrown with the error's own type.
template <NullableValue N, class E>
UnwrappedType<N> unwrapOrThrow(N&& value, const E& error) {
    if (!value) {
        throw error;
    }
    return detail::Nullable<std::remove_cvref_t<N>>::take(std::forward<N>(value));
}

// The wrapped value converted to To. An absent value raises OptionalError for the wrapped type;
// a present one that does not convert raises OptionalError for To.
template <class To, NullableValue N>
auto unwrapCast(N&& value, std::optional<std::string> message = std::nullopt,
                std::source_location location = std::source_location::current()) {
    auto&& present = unwrap(std::forward<N>(value), message, location);
    auto cast = dynamicCast<To>(present);
    if (!cast) {
        throw OptionalError<To>::nilValue(std::move(message), location.line(),
                                          location.file_name());
    }
    return detail::Nullable<decltype(cast)>::take(std::move(cast));
}

// For callers that have already made sure the value is present: an absent value stops the
// process with "<file>:<line> - <message>".
template <NullableValue N>
UnwrappedType<N> unwrapOrFatalError(
    N&& value, const std::string& message,
    std::source_location location = std::source_location::current()) {
    if (!value) {
        detail::fatalUnwrap(message, location);
    }
    return detail::Nullable<std::remove_cvref_t<N>>::take(std::forward<N>(value));
}

// As unwrapCast, but an absent or unconvertible value stops the process like unwrapOrFatalError.
template <class To, NullableValue N>
auto unwrapCastOrFatalError(N&& value, const std::string& message,
                            std::source_location location = std::source_location::current()) {
    auto&& present = unwrapOrFatalError(std::forward<N>(value), message, location);
    auto cast = dynamicCast<To>(present);
    if (!cast) {
        detail::fatalUnwrap(message, location);
    }
    return detail::Nullable<decltype(cast)>::take(std::move(cast));
}

// Readings of an optional flag that differ only when it is absent.
inline bool nilIsFalse(const std::optional<bool>& flag) { return flag.value_or(false); }
inline bool nilIsTrue(const std::optional<bool>& flag) { return flag.value_or(true); }

}  // namespace corvalo
