#pragma once

#include <chrono>
#include <functional>

#include "platform/tasks/Task.h"

namespace quillary {

// Waits for the duration; ends with platform::CancellationError when the waiting task is
// cancelled. What repeats on a timer (the permission checks, the pointer checks) is given one:
// the program's sleeps on the boot clock, tests give one that needs no clock.
using Sleep = std::function<platform::Task<void>(std::chrono::milliseconds)>;

platform::Task<void> sleepOnBootClock(std::chrono::milliseconds duration);

}  // namespace quillary
