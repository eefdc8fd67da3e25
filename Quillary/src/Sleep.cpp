#include "Quillary/Sleep.h"

#include "platform/tasks/Sleep.h"

namespace quillary {

platform::Task<void> sleepOnBootClock(std::chrono::milliseconds duration) {
    co_await platform::sleepFor(duration);
}

}  // namespace quillary
