#include <memory>
#include <optional>
#include <string>

#include "Corvalo/ContinuationProxy.h"
#include "Lazarel/ProcessTermination.h"
#include "platform/values/Cancellable.h"
#include "platform/values/Error.h"
#include "platform/tasks/Continuation.h"

namespace lazarel {

namespace {

// The failure type of a wait that cannot fail; no value of it is ever made.
class NoFailure final : public platform::Error {
public:
    NoFailure() = delete;
    std::string description() const override { return "NoFailure"; }
};

using Subscription = std::shared_ptr<platform::Cancellable>;
using Proxy = corvalo::ContinuationProxy<Subscription, NoFailure>;

}  // namespace

platform::Task<void> waitUntilEnded(std::int32_t pid) {
    std::optional<ProcessTermination> termination = ProcessTermination::watch(pid);
    if (!termination) co_return;

    // The waiter's continuation and the subscription meet in the proxy, in either order: a
    // process that has already ended is reported while the subscription is still being made,
    // before its handle exists; one that ends later, after. The wait resumes once either way,
    // and a second report changes nothing.
    auto proxy = std::make_shared<Proxy>();
    auto suspend = [proxy, &termination](platform::Continuation<Subscription> waiter) {
        auto onEnded = [proxy, waiter] { proxy->attachContinuation(waiter); };
        auto subscription =
            std::make_shared<platform::Cancellable>(termination->subscribe(std::move(onEnded)));
        proxy->resumeReturning(std::move(subscription));
    };
    Subscription subscription;
    subscription = co_await platform::withContinuation<Subscription>(std::move(suspend));
    subscription->cancel();
}

}  // namespace lazarel
