#include "platform/tasks/Continuation.h"

namespace platform::detail {

std::uint64_t nextContinuationId() {
    // Identities must never repeat within a run, as addresses of freed states could.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace platform::detail
