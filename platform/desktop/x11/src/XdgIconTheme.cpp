#include "platform/desktop/x11/XdgIconTheme.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <set>

#include "platform/desktop/x11/KeyFile.h"

namespace platform {

namespace {

// The formats the views draw, in the order the icon theme rules give: a program that installs
// only a scalable icon is found by its SVG file.
constexpr const char* extensions[] = {".png", ".svg", ".xpm"};

int integer(const KeyFile& file, const std::string& group, const char* key, int otherwise) {
    const std::string* raw = file.raw(group, key);
    if (raw == nullptr) return otherwise;
    int value = 0;
    const auto [end, error] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
    if (error != std::errc() || end != raw->data() + raw->size()) return otherwise;
    return value;
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A theme or icon name is one path component: it may not lead out of the base directories.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The items of a list of an index.theme, which separates them by commas.
std::vector<std::string> commaList(const KeyFile& file, const char* key) {
    std::vector<std::string> items;
    const std::string* raw = file.raw("Icon Theme", key);
    if (raw == nullptr) return items;
    const std::string text = unescapeKeyFileValue(*raw);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, comma - start);
        if (!item.empty()) items.push_back(std::move(item));
        start = comma + 1;
    }
    return items;
}

}  // namespace

bool XdgIconTheme::Directory::matches(int wanted) const {
    if (scale != 1) return false;
    switch (type) {
        case Type::fixed:
            return size == wanted;
        case Type::scalable:
            return minimum <= wanted && wanted <= maximum;
        case Type::threshold:
            return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
}

int XdgIconTheme::Directory::distance(int wanted) const {
    const long long asked = wanted;
    long long low = static_cast<long long>(minimum) * scale;
    long long high = static_cast<long long>(maximum) * scale;
    switch (type) {
        case Type::fixed:
            return static_cast<int>(std::min<long long>(INT_MAX, std::llabs(static_cast<long long>(size) * scale - asked)));
        case Type::threshold:
            if (asked < static_cast<long long>(size - threshold) * scale) return static_cast<int>(std::min<long long>(INT_MAX, low - asked));
            if (asked > static_cast<long long>(size + threshold) * scale) return static_cast<int>(std::min<long long>(INT_MAX, asked - high));
            return 0;
        case Type::scalable:
            if (asked < low) return static_cast<int>(std::min<long long>(INT_MAX, low - asked));
            if (asked > high) return static_cast<int>(std::min<long long>(INT_MAX, asked - high));
            return 0;
    }
    return INT_MAX;
}

XdgIconTheme::XdgIconTheme(std::vector<std::filesystem::path> baseDirectories,
                           std::string themeName)
    : baseDirectories_(std::move(baseDirectories)), themeName_(std::move(themeName)) {}

std::shared_ptr<const XdgIconTheme> XdgIconTheme::forEnvironment(const XdgEnvironment& environment) {
    std::vector<std::filesystem::path> bases;
    if (!environment.home.empty()) bases.push_back(environment.home / ".icons");
    if (!environment.dataHome.empty()) bases.push_back(environment.dataHome / "icons");
    for (const auto& directory : environment.dataDirectories) bases.push_back(directory / "icons");
    bases.emplace_back("/usr/share/pixmaps");

    std::string name;
    std::vector<std::filesystem::path> configurations;
    if (!environment.configHome.empty()) configurations.push_back(environment.configHome);
    configurations.insert(configurations.end(), environment.configDirectories.begin(),
                          environment.configDirectories.end());
    for (const auto& directory : configurations) {
        const auto settings = KeyFile::read(directory / "gtk-3.0" / "settings.ini");
        if (!settings) continue;
        if (const std::string* raw = settings->raw("Settings", "gtk-icon-theme-name")) {
            name = unescapeKeyFileValue(*raw);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = name.substr(1, name.size() - 2);
            }
            if (isPlainName(name)) break;
            name.clear();
        }
    }
    return std::make_shared<const XdgIconTheme>(std::move(bases), name.empty() ? "Adwaita" : name);
}

const XdgIconTheme::Theme* XdgIconTheme::theme(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = themes_.find(name);
    if (found != themes_.end()) return found->second.get();
    std::unique_ptr<Theme> theme;
    if (isPlainName(name)) {
        for (const auto& base : baseDirectories_) {
            const auto index = KeyFile::read(base / name / "index.theme");
            if (!index || !index->hasGroup("Icon Theme")) continue;
            theme = std::make_unique<Theme>();
            theme->name = name;
            for (std::string& parent : commaList(*index, "Inherits")) {
                if (isPlainName(parent)) theme->parents.push_back(std::move(parent));
            }
            std::vector<std::string> names = commaList(*index, "Directories");
            for (std::string& scaled : commaList(*index, "ScaledDirectories")) {
                names.push_back(std::move(scaled));
            }
            for (const std::string& directoryName : names) {
                if (directoryName.empty() || !index->hasGroup(directoryName) ||
                    directoryName.find("..") != std::string::npos || directoryName.front() == '/') {
                    continue;
                }
                Directory directory;
                directory.path = directoryName;
                directory.size = integer(*index, directoryName, "Size", 0);
                if (directory.size <= 0) continue;
                directory.scale = integer(*index, directoryName, "Scale", 1);
                directory.minimum = integer(*index, directoryName, "MinSize", directory.size);
                directory.maximum = integer(*index, directoryName, "MaxSize", directory.size);
                directory.threshold = integer(*index, directoryName, "Threshold", 2);
                const std::string* type = index->raw(directoryName, "Type");
                if (type && *type == "Fixed") directory.type = Directory::Type::fixed;
                if (type && *type == "Scalable") directory.type = Directory::Type::scalable;
                theme->directories.push_back(std::move(directory));
            }
            break;
        }
    }
    const Theme* result = theme.get();
    themes_.emplace(name, std::move(theme));
    return result;
}

std::optional<std::filesystem::path> XdgIconTheme::lookup(const std::string& icon, int size,
                                                          const Theme& theme) const {
    std::optional<std::filesystem::path> closest;
    int closestDistance = INT_MAX;
    for (const Directory& directory : theme.directories) {
        const bool matches = directory.matches(size);
        const int distance = matches ? 0 : directory.distance(size);
        if (!matches && distance >= closestDistance) continue;
        for (const auto& base : baseDirectories_) {
            for (const char* extension : extensions) {
                std::filesystem::path file = base / theme.name / directory.path / (icon + extension);
                if (!isRegularFile(file)) continue;
                if (matches) return file;
                closest = std::move(file);
                closestDistance = distance;
                break;
            }
            if (closestDistance == distance && closest) break;
        }
    }
    return closest;
}

std::optional<std::filesystem::path> XdgIconTheme::inThemeOrParents(
    const std::string& icon, int size, const std::string& themeName) const {
    // Depth first through the inherited themes, each once, with a stack of our own.
    std::set<std::string> seen;
    std::vector<std::string> pending{themeName};
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(name).second) continue;
        const Theme* found = theme(name);
        if (found == nullptr) continue;
        if (auto file = lookup(icon, size, *found)) return file;
        for (auto parent = found->parents.rbegin(); parent != found->parents.rend(); ++parent) {
            pending.push_back(*parent);
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> XdgIconTheme::find(const std::string& name, int size) const {
    if (!isPlainName(name)) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (auto known = found_.find({name, size}); known != found_.end()) return known->second;
    }
    auto file = search(name, size);
    std::lock_guard lock(mutex_);
    found_.emplace(std::pair{name, size}, file);
    return file;
}

std::optional<std::filesystem::path> XdgIconTheme::search(const std::string& name, int size) const {
    if (auto file = inThemeOrParents(name, size, themeName_)) return file;
    if (themeName_ != "hicolor") {
        if (auto file = inThemeOrParents(name, size, "hicolor")) return file;
    }
    for (const auto& base : baseDirectories_) {
        for (const char* extension : extensions) {
            std::filesystem::path file = base / (name + extension);
            if (isRegularFile(file)) return file;
        }
    }
    return std::nullopt;
}

}  // namespace platform
