#include "platform/tasks/Cancellation.h"

namespace platform {

std::string CancellationError::description() const { return "CancellationError()"; }

std::string ContinuationDroppedError::description() const {
    return "ContinuationDroppedError(): a suspended task's continuation was dropped without "
           "being resumed";
}

void checkCancellation() {
    if (isCancelled()) throw CancellationError{};
}

}  // namespace platform
