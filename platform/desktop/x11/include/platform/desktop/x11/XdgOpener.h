#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/Process.h"
#include "platform/desktop/Opener.h"
#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/desktop/x11/XdgEnvironment.h"

namespace platform {

// Starts the program; true when it started and did not fail at once.
using ProgramStarter = std::function<bool(const ProcessLaunch& launch)>;

// Starts the program in a session of its own and waits up to `patience` for it to end:
// false when it cannot be started or ends unsuccessfully within that time, true when it
// ends successfully or is still running (it is then reaped when it ends, by a thread that
// waits for it).
bool startProgram(const ProcessLaunch& launch, std::chrono::milliseconds patience);

// Opening and revealing on an XDG desktop. Every program is started with an argument
// vector, never through a shell.
//
// - openURL: an installed application's desktop entry (a .desktop file in one of the
//   applications directories, as a path or file URL) is started by its Exec line; any other
//   absolute path or URL with a scheme goes to the desktop's opener (xdg-open, else
//   "gio open"). Anything else, such as a text that could pass for an option, is refused.
// - revealInFileViewer: asks the file manager over D-Bus (org.freedesktop.FileManager1
//   ShowItems on the session bus) when one serves that interface or can be started for it;
//   otherwise the file viewer opens the items' folders.
// - fileViewerBundleIdentifier: the desktop-file id of the default application for
//   "inode/directory" from the mimeapps.list files; empty when there is none.
class XdgOpener final : public Opener {
public:
    // How long openURL waits for the desktop's opener to report failure.
    static constexpr std::chrono::milliseconds openerPatience{2000};

    XdgOpener(XdgEnvironment environment, std::shared_ptr<DesktopEntryCatalog> catalog,
              ProgramStarter starter = defaultStarter());

    bool openURL(const std::string& url) override;
    void revealInFileViewer(const std::vector<std::filesystem::path>& paths) override;
    std::string fileViewerBundleIdentifier() const override;

    static ProgramStarter defaultStarter();

private:
    // Starts the entry's command lines for the files; false when none could be started.
    bool startEntry(const InstalledEntry& installed,
                    const std::vector<std::filesystem::path>& files);
    bool startCommandLine(const std::vector<std::string>& arguments);
    bool openWithDesktop(const std::string& location);

    XdgEnvironment environment_;
    std::shared_ptr<DesktopEntryCatalog> catalog_;
    ProgramStarter starter_;
};

}  // namespace platform
