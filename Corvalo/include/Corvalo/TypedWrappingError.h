#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/values/Error.h"

namespace corvalo {

// The base of error types that wrap any foreign error, so that a throwing operation can be run
// with everything it throws coming out as the one error type. Derive as
//
//     struct StoreError : TypedWrappingError<StoreError, Context> {
//         static StoreError wrapping(std::exception_ptr error);
//         static StoreError wrap(std::exception_ptr error, Context context);  // unless empty
//     };
//
// Context is what accompanies a wrapped error; with the default, empty context, wrap() is
// provided and ignores it.
template <class Derived, class ContextType = std::monostate>
struct TypedWrappingError : platform::Error {
    using Context = ContextType;
    using ContextMaker = std::function<Context(const std::exception_ptr&)>;

    static Derived wrap(std::exception_ptr error,
                        const Context&) requires std::is_empty_v<Context> {
        return Derived::wrapping(std::move(error));
    }

    // Runs the body and returns its value. An error of the derived type passes through unchanged;
    // anything else is rethrown as Derived::wrapping(error).
    template <class Body>
    static std::invoke_result_t<Body&> captureAnyError(Body&& body) {
        return captureAnyError(ContextMaker{}, std::forward<Body>(body));
    }

    // As above; when a context maker is given, a foreign error is rethrown as
    // Derived::wrap(error, makeContext(error)) instead.
    template <class Body>
    static std::invoke_result_t<Body&> captureAnyError(const ContextMaker& makeContext,
                                                       Body&& body) {
        try {
            return body();
        } catch (const Derived&) {
            throw;
        } catch (...) {
            auto error = std::current_exception();
            if (makeContext) {
                auto context = makeContext(error);
                throw Derived::wrap(std::move(error), std::move(context));
            }
            throw Derived::wrapping(std::move(error));
        }
    }
};

}  // namespace corvalo
