#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/IconTheme.h"
#include "platform/desktop/x11/XdgEnvironment.h"

namespace platform {

// Icons named by desktop entries, found as the freedesktop icon theme rules say: in the current
// theme, then the themes it inherits from (depth first, each once), then "hicolor", then loose
// files directly in the base directories (among them /usr/share/pixmaps). Within a theme, a
// directory made for the size asked for wins; otherwise the one closest to it. Only the formats
// the program can draw (PNG, SVG, XPM) are taken, in that order within a directory. Themes and what lookups found are kept, so an
// icon installed later is found by the next run; lookups may come from any thread.
class XdgIconTheme final : public IconTheme {
public:
    // `baseDirectories` in order of importance (~/.icons, then each data directory's "icons",
    // then /usr/share/pixmaps); `themeName` the current theme.
    XdgIconTheme(std::vector<std::filesystem::path> baseDirectories, std::string themeName);

    // The base directories and the current theme of the environment: the icon theme named in
    // GTK's settings.ini (gtk-icon-theme-name, in the configuration directories), else GTK's
    // default, "Adwaita".
    static std::shared_ptr<const XdgIconTheme> forEnvironment(const XdgEnvironment& environment);

    // The file of the icon named `name` for `size` pixels, or nothing when no theme and no base
    // directory has it.
    std::optional<std::filesystem::path> find(const std::string& name, int size) const override;

    const std::string& themeName() const { return themeName_; }

private:
    struct Directory {
        std::string path;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
        int size = 0;
        int minimum = 0;
        int maximum = 0;
        int threshold = 2;
        int scale = 1;
        bool matches(int wanted) const;
        int distance(int wanted) const;
    };
    struct Theme {
        std::string name;
        std::vector<std::string> parents;
        std::vector<Directory> directories;
    };

    const Theme* theme(const std::string& name) const;
    std::optional<std::filesystem::path> search(const std::string& name, int size) const;
    std::optional<std::filesystem::path> lookup(const std::string& icon, int size,
                                                const Theme& theme) const;
    std::optional<std::filesystem::path> inThemeOrParents(const std::string& icon, int size,
                                                          const std::string& themeName) const;

    const std::vector<std::filesystem::path> baseDirectories_;
    const std::string themeName_;
    mutable std::mutex mutex_;
    // Themes by name, read on first use; null for a theme that does not exist.
    mutable std::map<std::string, std::unique_ptr<Theme>> themes_;
    // What each lookup found, as a theme cache would: a lookup misses up to hundreds of
    // directories, and every window of an application asks again.
    mutable std::map<std::pair<std::string, int>, std::optional<std::filesystem::path>> found_;
};

}  // namespace platform
