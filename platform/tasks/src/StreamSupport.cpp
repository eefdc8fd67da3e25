#include "platform/tasks/StreamSupport.h"

#include <cstdio>
#include <cstdlib>

#include "platform/values/Error.h"
#include "platform/tasks/TaskErrors.h"

namespace platform {

std::exception_ptr StreamTermination::error() const {
    return cancelled_ ? std::make_exception_ptr(CancellationError{}) : error_;
}

namespace detail {

void runTerminationHandlers(std::vector<StreamTerminationHandler> handlers,
                            const StreamTermination& termination) noexcept {
    for (auto& handler : handlers) {
        try {
            handler(termination);
        } catch (...) {
            std::fprintf(stderr, "platform::tasks: a stream termination handler threw: %s\n",
                         describe(std::current_exception()).c_str());
            std::abort();
        }
    }
}

void secondConsumer(const char* message) noexcept {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail
}  // namespace platform
