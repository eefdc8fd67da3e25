#pragma once

#include <string>

#include "platform/values/Error.h"

namespace platform {

// Thrown by the runtime's cancellable waits (sleeping, checkCancellation) once the task's
// cancellation has been requested.
class CancellationError : public Error {
public:
    std::string description() const override;
};

// What a suspended task receives when the last copy of its continuation goes away without
// anyone having resumed it: the task fails instead of waiting for ever.
class ContinuationDroppedError : public Error {
public:
    std::string description() const override;
};

}  // namespace platform
