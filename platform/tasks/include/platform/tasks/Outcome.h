#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::detail {

// Stands for the value of a task that returns nothing.
struct Unit {};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// How a piece of asynchronous work ended: not yet, with a value, or with an exception.
template <class T>
class Outcome {
public:
    bool hasValue() const { return state_.index() == 1; }
    bool isSet() const { return state_.index() != 0; }

    template <class... Args>
    void setValue(Args&&... args) {
        state_.template emplace<1>(std::forward<Args>(args)...);
    }
    void setError(std::exception_ptr error) { state_.template emplace<2>(std::move(error)); }

    std::exception_ptr error() const { return state_.index() == 2 ? std::get<2>(state_) : nullptr; }

    // The value, moved out, or the exception thrown.
    T take() {
        rethrowIfError();
        if constexpr (!std::is_void_v<T>) return std::move(std::get<1>(state_));
    }
    // A copy of the value, or the exception thrown; for outcomes read by several waiters.
    T get() const {
        rethrowIfError();
        if constexpr (!std::is_void_v<T>) return std::get<1>(state_);
    }

private:
    void rethrowIfError() const {
        if (state_.index() == 2) std::rethrow_exception(std::get<2>(state_));
    }

    std::variant<std::monostate, Stored<T>, std::exception_ptr> state_;
};

}  // namespace platform::detail
