#pragma once

#include <exception>
#include <type_traits>

#include "platform/values/Result.h"

namespace corvalo {

// Runs a throwing operation and turns its outcome into a value: the operation's value as the
// success, whatever it throws as the failure.
template <class Operation>
platform::Result<std::remove_cvref_t<std::invoke_result_t<Operation&>>> wrap(
    Operation&& operation) {
    using Outcome = platform::Result<std::remove_cvref_t<std::invoke_result_t<Operation&>>>;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Operation&>>) {
            operation();
            return Outcome::success();
        } else {
            return Outcome::success(operation());
        }
    } catch (...) {
        return Outcome::failure(std::current_exception());
    }
}

}  // namespace corvalo
