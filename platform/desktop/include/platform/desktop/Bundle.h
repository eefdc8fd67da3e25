#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <vector>

#include "platform/formats/PropertyList.h"
#include "platform/desktop/Image.h"

namespace platform {

// An application's bundle as the desktop describes it: where it lies, its identifier and its
// information dictionary ("CFBundleName", "LSUIElement", ...). On the X11 desktop another
// application's bundle is its desktop entry, and its dictionary is made from the entry
// ("CFBundleName" from Name; no "LSUIElement", which no entry says); this application's own
// bundle is its bundle directory with Contents/Info.plist.
struct Bundle {
    std::filesystem::path url;
    std::optional<std::string> bundleIdentifier = std::nullopt;
    std::optional<PropertyListDictionary> infoDictionary = std::nullopt;
    // The entries translated into the user's language, when the bundle has any.
    std::optional<PropertyListDictionary> localizedInfoDictionary = std::nullopt;
};

// Finds bundles.
class Bundles {
public:
    virtual ~Bundles() = default;

    // The bundle at this location, or nothing when there is none or it cannot be read.
    virtual std::optional<Bundle> bundle(const std::filesystem::path& url) const = 0;
    // This application's own bundle.
    virtual Bundle mainBundle() const = 0;
    // Where the application with this bundle identifier is installed, or nothing.
    virtual std::optional<std::filesystem::path> applicationURL(
        const std::string& bundleIdentifier) const = 0;
    // The directories whose direct entries are the installed applications (the X11 desktop:
    // every XDG "applications" directory), most important first.
    virtual std::vector<std::filesystem::path> applicationsDirectories() const = 0;
    // The icon the desktop shows for this file or bundle, or nothing.
    virtual std::optional<Image> iconForFile(const std::filesystem::path& path) const = 0;
};

}  // namespace platform
