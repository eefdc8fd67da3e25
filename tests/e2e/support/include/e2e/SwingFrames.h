#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/ChildProcess.h"
#include "e2e/PrivateDisplay.h"

namespace quillary::e2e {

// A real Java program on the display (e2e/support/java/SwingFrames.java, compiled with the
// tests by the JDK the bootstrap installs): one Swing frame per title, of the window class
// "SwingFrames". Java's toolkit takes the focus itself when the window manager offers it
// (WM_TAKE_FOCUS), as many programs do.
class SwingFrames {
public:
    // Throws std::runtime_error when the build has no Java classes (no JDK when it was made).
    SwingFrames(const PrivateDisplay& display, const std::vector<std::string>& titles);

    pid_t pid() const { return process_.pid(); }
    // Returns once the program's toolkit has handled every event that had reached it; false
    // when it does not answer in time.
    bool idle();

    // A desktop entry for the program in the display's home, made the desktop's file
    // manager: the application whose windows the panel lists first.
    static void makeTheFileViewer(const PrivateDisplay& display);

private:
    ChildProcess process_;
};

}  // namespace quillary::e2e
