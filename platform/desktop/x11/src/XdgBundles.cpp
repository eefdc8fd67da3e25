/*
 * Maps locations and identifiers to bundles on an XDG desktop. A "program:" identifier names a
 * program without a desktop entry, found at its percent-encoded file name under programsDirectory.
 * A directory holding Contents/Info.plist is a bundle directory, and a .desktop file becomes a
 * bundle through the catalog or by being read directly. XdgBundles finds its own main bundle from
 * the executable's location, and it answers bundle, URL and icon queries by trying these kinds in
 * a fixed order.
 */
#include "platform/desktop/x11/XdgBundles.h"

#include "platform/formats/PropertyListSerialization.h"
#include "platform/system/RegularFile.h"
#include "platform/values/URL.h"
#include "platform/desktop/x11/XdgIconTheme.h"

namespace platform {

namespace {

std::optional<PropertyListDictionary> readInfoDictionary(const std::filesystem::path& file) {
    // Any state but read, or a root that is no dictionary, gives no dictionary.
    RegularFileContents contents = readRegularFile(file, maximumPropertyListSize);
    if (contents.state != RegularFileContents::State::read) return std::nullopt;
    try {
        PropertyListValue value = parsePropertyList(contents.bytes);
        if (const PropertyListDictionary* dictionary = value.dictionary()) return *dictionary;
    } catch (const Error&) {
        // A damaged Info.plist makes no bundle.
    }
    return std::nullopt;
}

bool hasDesktopSuffix(const std::filesystem::path& path) { return path.extension() == ".desktop"; }

constexpr std::string_view programPrefix = "program:";

// A program's name as one file name: '%' and '/' percent-encoded, and so are the dots of a
// name made of dots only, which would name a directory.
std::string fileNameOf(std::string_view name) {
    // For example, "a/b" becomes "a%2Fb" and ".." becomes "%2E%2E", while "a.b" stays as it is
    // because dots are encoded only in names made of dots alone.
    constexpr char digits[] = "0123456789ABCDEF";
    const bool dotsOnly = name.find_first_not_of('.') == std::string_view::npos;
    std::string encoded;
    for (char c : name) {
        if (c == '%' || c == '/' || (dotsOnly && c == '.')) {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0xF];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::optional<std::string> nameOfFile(std::string_view file) {
    std::string name = percentDecoded(file);
    // Only what fileNameOf makes names a program.
    if (name.empty() || fileNameOf(name) != file) return std::nullopt;
    return name;
}

// The program a location in the programs directory names.
std::optional<std::string> programAt(const std::filesystem::path& url) {
    // Normalizing first lets "dir/./x" count as lying directly in programsDirectory. Anything
    // deeper, or anywhere else, names no program.
    const std::filesystem::path normal = url.lexically_normal();
    if (normal.parent_path() != programsDirectory) return std::nullopt;
    return nameOfFile(normal.filename().string());
}

}  // namespace

Bundle programBundle(std::string_view name) {
    // The identifier carries the raw name and the URL the encoded one; programAt and
    // applicationURL map each of them back to the other.
    const std::string identifier = std::string(programPrefix) + std::string(name);
    PropertyListDictionary info;
    info.set("CFBundleIdentifier", identifier);
    info.set("CFBundleName", std::string(name));
    return Bundle{.url = programsDirectory / fileNameOf(name),
                  .bundleIdentifier = identifier,
                  .infoDictionary = std::move(info),
                  .localizedInfoDictionary = std::nullopt};
}

Image genericProgramIcon(const XdgIconTheme* themes) {
    // The dereference holds because this name is non-empty, relative and has no slash, so
    // imageForIconName ends at least in a theme icon.
    return *imageForIconName("application-x-executable", themes);
}

std::optional<Image> imageForIconName(const std::string& icon, const XdgIconTheme* themes) {
    if (icon.empty()) return std::nullopt;
    std::filesystem::path path{icon};
    // An absolute name is taken as an icon file, and a relative name with a slash is refused. A
    // bare name is looked up in the themes and otherwise left to the theme icon of that name.
    if (path.is_absolute()) return Image::file(path);
    if (icon.find('/') != std::string::npos) return std::nullopt;
    // The size the views draw application icons at, at most.
    constexpr int iconSize = 48;
    if (themes != nullptr) {
        if (auto file = themes->find(icon, iconSize)) return Image::file(*file);
    }
    return Image::themeIcon(icon);
}

XdgBundles::XdgBundles(XdgEnvironment environment, std::shared_ptr<DesktopEntryCatalog> catalog,
                       const std::filesystem::path& executable)
    : environment_(std::move(environment)),
      catalog_(std::move(catalog)),
      iconTheme_(XdgIconTheme::forEnvironment(environment_)) {
    std::filesystem::path directory = executable.parent_path();
    // An executable at X/Contents/MacOS/prog makes X the main bundle. Otherwise, or when X has no
    // readable Info.plist, the main bundle is only the executable's directory, with no identifier.
    if (directory.filename() == "MacOS" && directory.parent_path().filename() == "Contents") {
        if (auto bundle = bundleDirectory(directory.parent_path().parent_path())) {
            main_ = std::move(*bundle);
            return;
        }
    }
    main_.url = directory;
}

Bundle XdgBundles::bundleFromEntry(const std::filesystem::path& file, const std::string& id,
                                   const DesktopEntry& entry, std::string_view locale) {
    PropertyListDictionary info;
    info.set("CFBundleIdentifier", id);
    if (auto name = entry.string("Name")) info.set("CFBundleName", *name);
    // Only the file name of the entry's program becomes CFBundleExecutable.
    if (auto program = entry.program()) {
        info.set("CFBundleExecutable", std::filesystem::path(*program).filename().string());
    }
    if (auto icon = entry.string("Icon")) info.set("CFBundleIconFile", *icon);
    // No "LSUIElement": NoDisplay only keeps an entry out of menus, and a program with
    // ordinary windows is an application whatever its entry says (one without is none:
    // see activationPolicyOf).

    std::optional<PropertyListDictionary> localized;
    // A localized dictionary exists only when the entry has a translation of Name for the locale.
    if (auto name = entry.translation("Name", locale)) {
        localized = PropertyListDictionary{{"CFBundleName", *name}};
    }
    return Bundle{.url = file,
                  .bundleIdentifier = id,
                  .infoDictionary = std::move(info),
                  .localizedInfoDictionary = std::move(localized)};
}

std::optional<Bundle> XdgBundles::bundleDirectory(const std::filesystem::path& directory) const {
    auto info = readInfoDictionary(directory / "Contents" / "Info.plist");
    if (!info) return std::nullopt;
    Bundle bundle{.url = directory};
    // A bundle directory without a string identifier is still a bundle, one with no identifier.
    if (const PropertyListValue* identifier = info->find("CFBundleIdentifier")) {
        if (const std::string* text = identifier->string()) bundle.bundleIdentifier = *text;
    }
    bundle.infoDictionary = std::move(info);
    return bundle;
}

std::optional<Bundle> XdgBundles::bundle(const std::filesystem::path& url) const {
    // Program locations come first because they need not exist on disk, then directories, then
    // .desktop files.
    if (auto program = programAt(url)) return programBundle(*program);
    std::error_code error;
    if (std::filesystem::is_directory(url, error)) return bundleDirectory(url);
    if (!hasDesktopSuffix(url)) return std::nullopt;
    // An installed entry takes its catalog identifier and file; any other application entry takes
    // its own file name as its identifier.
    if (auto installed = catalog_->findFile(url)) {
        return bundleFromEntry(installed->file, installed->id, installed->entry,
                               environment_.messagesLocale);
    }
    // An entry that is not installed (or is shadowed) is named by its file.
    auto entry = DesktopEntry::read(url);
    if (!entry || !entry->isApplication()) return std::nullopt;
    return bundleFromEntry(url, url.filename().string(), *entry, environment_.messagesLocale);
}

std::optional<std::filesystem::path> XdgBundles::applicationURL(
    const std::string& bundleIdentifier) const {
    if (main_.bundleIdentifier == bundleIdentifier) return main_.url;
    // A bare "program:" with no name falls through to the catalog.
    if (bundleIdentifier.starts_with(programPrefix) && bundleIdentifier.size() > programPrefix.size()) {
        return programBundle(std::string_view(bundleIdentifier).substr(programPrefix.size())).url;
    }
    if (auto installed = catalog_->find(bundleIdentifier)) return installed->file;
    return std::nullopt;
}

std::vector<std::filesystem::path> XdgBundles::applicationsDirectories() const {
    std::vector<std::filesystem::path> directories = catalog_->directories();
    directories.push_back(programsDirectory);
    return directories;
}

std::optional<Image> XdgBundles::iconForFile(const std::filesystem::path& path) const {
    // A program location gets the generic icon, and a directory without an Info.plist gets the
    // theme's folder icon.
    if (programAt(path)) return genericProgramIcon(iconTheme_.get());
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        auto bundle = bundleDirectory(path);
        if (!bundle) return Image::themeIcon("folder");
        const PropertyListValue* icon = bundle->infoDictionary->find("CFBundleIconFile");
        const std::string* name = icon ? icon->string() : nullptr;
        // The name comes from a file: it may only name a file directly in Resources.
        if (!name || name->empty() || name->find('/') != std::string::npos || *name == "..") {
            return std::nullopt;
        }
        auto file = path / "Contents" / "Resources" / *name;
        if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
        return Image::file(file);
    }
    if (!hasDesktopSuffix(path)) return std::nullopt;
    auto entry = DesktopEntry::read(path);
    if (!entry) return std::nullopt;
    auto icon = entry->string("Icon");
    // A desktop file's icon is read from the file itself, without the catalog.
    return icon ? imageForIconName(*icon, iconTheme_.get()) : std::nullopt;
}

}  // namespace platform
