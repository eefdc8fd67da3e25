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
// from the program of Exec, "CFBundleIconFile" from Icon and "LSUIElement" from NoDisplay.
// A directory with Contents/Info.plist (this application's own bundle) is read as it is.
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
    std::vector<std::filesystem::path> applicationsDirectories() const override;
    // A desktop entry's Icon, a bundle's "CFBundleIconFile" in Contents/Resources, the
    // theme's "folder" for any other directory; nothing for anything else.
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

// The image an Icon value names: an absolute path is a file, a bare name the file the icon
// themes have for it (or, when they have none, an icon of the toolkit's theme); anything else
// (a relative path) names nothing.
std::optional<Image> imageForIconName(const std::string& icon, const XdgIconTheme* themes);

}  // namespace platform
