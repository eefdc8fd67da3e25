#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// A unit of work handed to an executor: any callable taking no arguments, kept by value. Unlike
// std::function it may own move-only state (a unique_ptr, a coroutine's resources), which is
// what most jobs carry.
class Job {
public:
    Job() = default;

    template <class F>
    requires(!std::same_as<std::decay_t<F>, Job> && std::invocable<std::decay_t<F>&>)
        Job(F&& body)  // NOLINT(google-explicit-constructor): jobs are written as plain lambdas
        : body_(std::make_unique<Body<std::decay_t<F>>>(std::forward<F>(body))) {}

    Job(Job&&) noexcept = default;
    Job& operator=(Job&&) noexcept = default;

    explicit operator bool() const noexcept { return body_ != nullptr; }

    // A job must not throw: an executor has nobody to hand the error to, so an escaping
    // exception stops the process.
    void operator()() noexcept { body_->run(); }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct Body final : Callable {
        template <class G>
        explicit Body(G&& g) : f(std::forward<G>(g)) {}
        void run() override { f(); }
        F f;
    };

    std::unique_ptr<Callable> body_;
};

}  // namespace platform
