#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/RunningApplication.h"
#include "platform/desktop/x11/DesktopEntry.h"

namespace platform {

// An installed application's desktop entry with its desktop-file id: the path below its
// applications directory with '/' turned into '-' ("kde4/okular.desktop" is
// "kde4-okular.desktop").
struct InstalledEntry {
    std::string id;
    std::filesystem::path file;
    DesktopEntry entry;
};

// What a running process tells of itself, for finding its desktop entry.
struct ApplicationTraits {
    // _GTK_APPLICATION_ID of one of its windows.
    std::optional<std::string> applicationId = std::nullopt;
    // WM_CLASS of one of its windows: the instance name and the class name.
    std::optional<std::string> instanceName = std::nullopt;
    std::optional<std::string> className = std::nullopt;
    // The file names of its executable and of its argv[0].
    std::vector<std::string> executableNames = {};
    // Its arguments after argv[0], as its command line holds them.
    std::vector<std::string> arguments = {};
    // Whether it has a managed window of its own that the panel lists (not only docks,
    // desktops or notifications).
    bool hasOrdinaryWindows = false;
};

// How a process that its entry names takes part in the desktop: an accessory when the entry is
// hidden from menus (NoDisplay) and the process has no ordinary windows; else an application
// like any other, since NoDisplay only keeps an entry out of menus.
ActivationPolicy activationPolicyOf(const InstalledEntry& installed,
                                    const ApplicationTraits& traits);

// Whether a program of this file name runs programs it is handed (python3.11, perl, sh, wish
// and the like): its name says nothing of which program a process of it is.
bool isInterpreter(std::string_view executableName);

// The applications installed in the XDG applications directories. The first directory
// holding an id wins; an entry there with Hidden=true hides the id altogether, and entries
// that are not of type Application are no applications. The directories are looked at again
// whenever one of them (or a directory below) has changed since they were last read. Safe
// to use from any thread.
class DesktopEntryCatalog {
public:
    // The directories, most important first.
    explicit DesktopEntryCatalog(std::vector<std::filesystem::path> directories);

    const std::vector<std::filesystem::path>& directories() const { return directories_; }

    // The application with this desktop-file id ("firefox.desktop"), or null.
    std::shared_ptr<const InstalledEntry> find(const std::string& id);
    // The application installed as this file, or null when the file is no installed
    // application's entry (or is shadowed by one of the same id).
    std::shared_ptr<const InstalledEntry> findFile(const std::filesystem::path& file);
    // Every application, most important directory first, then by id.
    std::vector<std::shared_ptr<const InstalledEntry>> all();
    // The application a process belongs to, tried in this order: its application id names
    // the entry; an entry's StartupWMClass is its class name or else its instance name; an
    // entry's id without ".desktop" is its class or instance name (ignoring ASCII case); an
    // entry's program has the file name of its executable, unless that is an interpreter's.
    // Of several entries of its executable, the first of: one whose id (or the id's last
    // dotted part), StartupWMClass or Name names its class or instance (ignoring ASCII case);
    // one whose Exec arguments its command line holds, so that "editor --preferences" does
    // not describe a process started as "editor"; one shown in menus; then by catalog order.
    // An entry hidden from menus that only its executable finds does not claim a process
    // with ordinary windows. Ahead of all these, the entry of the desktop's file manager (the
    // handler of folders, `fileManager` by its id, none when empty) claims every process of
    // its program, an interpreter's aside, whichever other entry of the program its windows
    // name and however it was started (MATE's Caja names its windows after caja.desktop, and
    // caja-folder-handler.desktop is its handler of folders): that is how the file manager is
    // known. Null when none fits.
    std::shared_ptr<const InstalledEntry> match(const ApplicationTraits& traits,
                                                std::string_view fileManager = {});

private:
    using Entries = std::vector<std::shared_ptr<const InstalledEntry>>;
    // Reads the directories again when they changed; with the mutex held.
    void refresh();
    bool changed() const;
    void scan();

    std::vector<std::filesystem::path> directories_;
    std::mutex mutex_;
    bool scanned_ = false;
    // Every directory read, with its modification time then.
    std::map<std::filesystem::path, std::filesystem::file_time_type> seen_;
    // Whether a directory changed so shortly before it was read that a change right after
    // could leave its time as it was: then the next look reads it again.
    bool racy_ = false;
    Entries entries_;
    std::map<std::string, std::shared_ptr<const InstalledEntry>, std::less<>> byId_;
};

}  // namespace platform
