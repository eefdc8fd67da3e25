#include "Lazarel/Lazarel.h"

#include <chrono>

#include "Lazarel/BundleOpener.h"
#include "Lazarel/ProcessTermination.h"
#include "platform/tasks/Sleep.h"

namespace lazarel {

platform::Task<void> Lazarel::run() const {
    // A bundle that cannot be opened is reported before the wait, not after the application
    // has gone; it is looked at again when it is opened.
    platform::bundleExecutable(app);
    co_await waitUntilEnded(watchPID);
    // On the boot clock, so that a suspended machine does not stretch the pause.
    co_await platform::sleepFor(std::chrono::seconds(1));
    openApplicationBundle(app);
}

}  // namespace lazarel
