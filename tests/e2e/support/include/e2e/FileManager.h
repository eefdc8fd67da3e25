#pragma once

#include <sys/types.h>

#include <string>

#include "e2e/ChildProcess.h"
#include "e2e/PrivateDisplay.h"

namespace quillary::e2e {

// pcmanfm as the desktop's file manager on a private display: made the default handler of
// folders (its own desktop entry in the display's mimeapps.list), started in daemon mode, and
// asked for windows of folders in the display's home, as a user opening folders would. The
// daemon owns every such window; destroying this ends it and with it its windows.
class FileManager {
public:
    struct Options {
        // Whether the daemon also draws the desktop, in a window of its own.
        bool drawsDesktop = false;
    };

    // Returns once the daemon listens for requests: one made earlier would open its window in
    // a process of its own, which takes it away as it ends. Throws std::runtime_error when it
    // does not listen in time.
    explicit FileManager(const PrivateDisplay& display) : FileManager(display, Options{}) {}
    FileManager(const PrivateDisplay& display, const Options& options);

    pid_t pid() const { return daemon_.pid(); }
    // Makes the folder in the display's home and asks the daemon for a window of it, titled
    // by the folder's name. Returns once asked; the window comes in its own time.
    void openFolder(const std::string& name);

private:
    const PrivateDisplay& display_;
    ChildProcess daemon_;
};

}  // namespace quillary::e2e
