#include "platform/x11/ApplicationProcesses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Each new membership is told once, after it holds: an observer that asks for the process's
// application (as the accessibility backend does for its windows) hears the new one.
TEST(ApplicationProcessesTest, AJoinIsToldOnceTheProcessBelongsToTheApplication) {
    ApplicationProcesses processes;
    std::vector<std::string> told;
    Cancellable observation = processes.observeJoins([&](pid_t process, pid_t application) {
        told.push_back(std::to_string(process) + " joins " + std::to_string(application) +
                       ", now of " + std::to_string(processes.applicationOf(process)));
    });

    processes.join(20, 10);
    processes.join(20, 10);  // a member already
    processes.join(10, 10);  // an application is no member of itself
    processes.join(20, 30);  // placed anew, in another application
    processes.leave(20);
    processes.join(20, 10);
    EXPECT_EQ(told, (std::vector<std::string>{"20 joins 10, now of 10", "20 joins 30, now of 30",
                                              "20 joins 10, now of 10"}));

    observation.cancel();
    processes.join(21, 10);
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(processes.applicationOf(21), 10);
}

}  // namespace
}  // namespace platform
