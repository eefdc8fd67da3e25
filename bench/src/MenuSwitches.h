#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "ActivationTimer.h"
#include "e2e/PrivateDisplay.h"
#include "e2e/TestInput.h"
#include "e2e/X11TestClient.h"
#include "platform/x11/X11Connection.h"

namespace quillary::bench {

// What switching the panel's application through its menu, as a user does over a long
// session, leaves in Quillary's memory: a few applications of a few windows each, chosen in
// turn from the menu of the panel shown by the chord, each choice confirmed by the rows the
// panel then shows. Quillary's RSS is read before the switches and after every fiftieth.
class MenuSwitches {
public:
    static constexpr int switches = 200;
    static constexpr int sampleEvery = 50;

    MenuSwitches(const e2e::PrivateDisplay& display,
                 std::shared_ptr<platform::X11Connection> connection, e2e::TestInput& input,
                 ActivationTimer& timer);

    // Opens the applications switched between and waits until the window manager has them.
    // Throws std::runtime_error when it does not take them.
    void openApplications();

    // The report's lines. Throws std::runtime_error when the menu does not open or a choice
    // does not show the chosen application's rows.
    std::vector<std::string> measure(pid_t quillary, xcb_window_t panel);

private:
    // Opens the menu, chooses its entry-th application (from 1) with the keyboard and waits
    // until the panel shows `rows` rows; false when the panel went away meanwhile or the menu
    // did not open.
    bool choose(pid_t quillary, xcb_window_t panel, int entry, std::size_t rows);

    const e2e::PrivateDisplay& display_;
    std::shared_ptr<platform::X11Connection> connection_;
    e2e::TestInput& input_;
    ActivationTimer& timer_;
    std::vector<std::unique_ptr<e2e::X11TestClient>> applications_;
};

}  // namespace quillary::bench
