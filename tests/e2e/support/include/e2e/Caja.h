#pragma once

#include <sys/types.h>

#include <string>

#include "e2e/ChildProcess.h"
#include "e2e/PrivateDisplay.h"

namespace quillary::e2e {

// MATE's file manager Caja on a private display, as a MATE session runs it: one process that
// owns the window of every folder opened on the display, since a later caja hands its folders
// to it over the display's session bus (which this starts) and ends. It keeps its settings in
// memory and loads no GIO modules, so that it reads and writes none of the user's settings and
// starts no gvfs daemon; what it prints goes nowhere. Destroying this ends it and its windows.
class Caja {
public:
    struct Options {
        // Whether it draws the desktop, as the MATE session starts it: then it starts with the
        // desktop alone, and otherwise with a window of `folder` (made in the display's home).
        bool drawsDesktop = false;
        std::string folder = "Home";
    };

    // Returns once it shows its first window, and so answers on the bus. Throws
    // std::runtime_error when it shows none in time.
    Caja(PrivateDisplay& display, const Options& options);

    pid_t pid() const { return process_.pid(); }
    // Makes the folder in the display's home and asks Caja for a window of it, titled by the
    // folder's name, as a user opening a folder would. Returns once asked; the window comes in
    // its own time.
    void openFolder(const std::string& name);

private:
    PrivateDisplay& display_;
    ChildProcess process_;
};

}  // namespace quillary::e2e
