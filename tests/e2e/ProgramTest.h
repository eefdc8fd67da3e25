#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "e2e/Dispatch.h"
#include "e2e/DisplayProcesses.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/QuillaryProgram.h"
#include "e2e/TestInput.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Windows.h"

namespace quillary::e2e {

// What the tests of the whole program share: a private display, the test's own connection to
// it with its window reads and input, and the bundle's program. They end in the reverse
// order: the program first, then what it left behind, then the display they ran on.
class ProgramTest : public ::testing::Test {
protected:
    // Bounds a failing test only: the tests wait for what the server shows, never for time.
    static constexpr auto patience = std::chrono::seconds(15);

    // Takes the display and opens the test's connection, window reads and input on it.
    void attach(std::unique_ptr<PrivateDisplay> privateDisplay) {
        display = std::move(privateDisplay);
        connection = platform::X11Connection::open(display->name());
        windows = std::make_unique<platform::X11Windows>(*connection);
        input = std::make_unique<TestInput>(display->name());
    }

    void TearDown() override {
        quillary.reset();
        sweep.reset();
        input.reset();
        windows.reset();
        connection.reset();
        display.reset();
    }

    // Delivers X events until the condition holds.
    bool eventually(const std::function<bool()>& condition) {
        return dispatchUntil(*connection, condition, patience);
    }

    std::unique_ptr<PrivateDisplay> display;
    // Made, where a test needs it, after the display and before the program: it ends
    // whatever of the program's survives the test, once the program the test started is
    // gone.
    std::unique_ptr<DisplayProcessSweep> sweep;
    std::shared_ptr<platform::X11Connection> connection;
    std::unique_ptr<platform::X11Windows> windows;
    std::unique_ptr<TestInput> input;
    std::unique_ptr<QuillaryProgram> quillary;
};

}  // namespace quillary::e2e
