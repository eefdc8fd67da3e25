#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/DisplayProcesses.h"
#include "e2e/PrivateDisplay.h"

namespace {

using quillary::e2e::ChildProcess;
using quillary::e2e::PrivateDisplay;

// A program's own fork that goes on without running another program (as a library's child
// does for a moment before it runs its helper) is no second start of the program: a test
// counting the program's starts must not see one there.
TEST(DisplayProcessesTest, AForkThatRunsNoOtherProgramIsNoSecondStart) {
    PrivateDisplay display{{.windowManager = false}};
    ChildProcess::Options options;
    options.environment = display.environment();
    options.pipeInput = true;
    options.outputDescriptor = 1;
    // The subshell is a fork of the shell; it says so, then waits for a line of input.
    ChildProcess shell({"/bin/sh", "-c", "(echo forked; read line); true"}, options);
    ASSERT_EQ(shell.readLine(std::chrono::seconds(15)), "forked") << "the shell did not fork";

    EXPECT_EQ(quillary::e2e::processesOnDisplay(display, "/bin/sh"),
              std::vector<pid_t>{shell.pid()});
    shell.writeLine("done");
}

}  // namespace
