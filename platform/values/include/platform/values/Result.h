#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// The outcome of an operation: a success value or a failure. The failure is any error
// (std::exception_ptr) unless a specific error type is given. A void success carries no value.
template <class Success, class Failure = std::exception_ptr>
class Result {
public:
    using Value = std::conditional_t<std::is_void_v<Success>, std::monostate, Success>;

    static Result success(Value value = {}) {
        return Result{std::in_place_index<0>, std::move(value)};
    }
    static Result failure(Failure error) {
        return Result{std::in_place_index<1>, std::move(error)};
    }

    bool isSuccess() const { return storage_.index() == 0; }
    bool isFailure() const { return storage_.index() == 1; }

    // The success value or the failure; asking for the wrong one is a programming error.
    const Value& value() const& { return std::get<0>(storage_); }
    Value&& value() && { return std::get<0>(std::move(storage_)); }
    const Failure& error() const { return std::get<1>(storage_); }

    // The success value, or the failure thrown.
    Success get() && {
        throwIfFailure();
        if constexpr (!std::is_void_v<Success>) {
            return std::get<0>(std::move(storage_));
        }
    }
    Success get() const& {
        throwIfFailure();
        if constexpr (!std::is_void_v<Success>) {
            return std::get<0>(storage_);
        }
    }

    friend bool operator==(const Result&, const Result&) = default;

private:
    template <std::size_t index, class T>
    Result(std::in_place_index_t<index> tag, T&& payload)
        : storage_(tag, std::forward<T>(payload)) {}

    void throwIfFailure() const {
        if (isFailure()) {
            if constexpr (std::is_same_v<Failure, std::exception_ptr>) {
                std::rethrow_exception(error());
            } else {
                throw error();
            }
        }
    }

    std::variant<Value, Failure> storage_;
};

}  // namespace platform
