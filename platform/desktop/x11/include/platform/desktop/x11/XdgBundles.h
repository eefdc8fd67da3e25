#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/Bundle.h"
#include "platform/desktop/x11/DesktopEntryCatalog.h"
#include "platform/desktop/x11/XdgEnvironment.h"
#include "platform/desktop/x11/XdgIconTheme.h"

namespace platform {

// Bundles on an XDG desktop. Another application's bundle is its desktop entry: the URL is
// the .desktop file, the identifier its desktop-file id, and the information dictionary
// is made from the entry: "CFBundleIdentifier" from the id, "CFBundleName" from Name (its
// translation for the user's language in the localized dictionary), "CFBundleExecutable"
// from the program of Exec and "CFBundleIconFile" from Icon; no "LSUIElement", since an entry
// hidden from menus (NoDisplay) may well be a program's with ordinary windows.
// A program that no entry claims has a bundle all the same (see programBundle), installed
// like any application. A directory with Contents/Info.plist (this application's own bundle)
// is read as it is.
class XdgBundles final : public Bundles {
public:
    // `executable` is this program's file; the main bundle is the bundle directory it lies
    // in (Contents/MacOS/<program>), else its directory without a dictionary.
    XdgBundles(XdgEnvironment environment, std::shared_ptr<DesktopEntryCatalog> catalog,
               const std::filesystem::path& executable);

    std::optional<Bundle> bundle(const std::filesystem::path& url) const override;
    Bundle mainBundle() const override { return main_; }
    // The installed entry's file; this application's own identifier gives its bundle.
    std::optional<std::filesystem::path> applicationURL(
        const std::string& bundleIdentifier) const override;
    // The XDG applications directories, and the one of the programs without an entry.
    std::vector<std::filesystem::path> applicationsDirectories() const override;
    // A desktop entry's Icon, a bundle's "CFBundleIconFile" in Contents/Resources, the
    // theme's "folder" for any other directory, the generic program icon for a program
    // without an entry; nothing for anything else.
    std::optional<Image> iconForFile(const std::filesystem::path& path) const override;
    // The icon themes of the environment, which find the icons that entries name.
    const std::shared_ptr<const XdgIconTheme>& iconTheme() const { return iconTheme_; }

    // The bundle a desktop entry stands for.
    static Bundle bundleFromEntry(const std::filesystem::path& file, const std::string& id,
                                  const DesktopEntry& entry, std::string_view locale);

private:
    std::optional<Bundle> bundleDirectory(const std::filesystem::path& directory) const;

    XdgEnvironment environment_;
    std::shared_ptr<DesktopEntryCatalog> catalog_;
    std::shared_ptr<const XdgIconTheme> iconTheme_;
    Bundle main_;
};

// A program with managed windows that no desktop entry claims (an in-house tool, a copy of a
// program under another name, xmessage) is an application all the same, as on a desktop where
// every program comes in a bundle. It goes by its name (the WM_CLASS class of its main window,
// else its process name), which makes its bundle: the identifier "program:" and the name, a
// location named after it in `programsDirectory`, a directory that exists nowhere and counts
// as an applications directory, and a dictionary with only "CFBundleIdentifier" and
// "CFBundleName". Each process of such a program is an application of its own (those of one
// entry are one): the first of a name is "program:<name>", another running beside it
// "program:<name>#<process id>", an identity that lasts while that process runs.
inline const std::filesystem::path programsDirectory{"/nonexistent/programs-without-desktop-entry"};
Bundle programBundle(std::string_view name);
// The generic icon of a program, for one that shows none of its own.
Image genericProgramIcon(const XdgIconTheme* themes);

// The image an Icon value names: an absolute path is a file, a bare name the file the icon
// themes have for it (or, when they have none, an icon of the toolkit's theme); anything else
// (a relative path) names nothing.
std::optional<Image> imageForIconName(const std::string& icon, const XdgIconTheme* themes);

}  // namespace platform
