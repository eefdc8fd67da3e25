#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Hands locations to the desktop, as a user would by double-clicking them.
class Opener {
public:
    virtual ~Opener() = default;

    // Opens the URL (or absolute file path) in its default application; an application
    // bundle is started. False when the desktop refused it. Outside input never reaches a
    // shell: implementations pass the location as one argument.
    virtual bool openURL(const std::string& url) = 0;
    // Shows the items in the file viewer, selected.
    virtual void revealInFileViewer(const std::vector<std::filesystem::path>& paths) = 0;
    // The bundle identifier of the desktop's file viewer (the X11 desktop: the desktop entry
    // of its default file manager).
    virtual std::string fileViewerBundleIdentifier() const = 0;
};

}  // namespace platform
