#include "platform/desktop/x11/MimeApps.h"

#include <algorithm>
#include <set>

#include "platform/desktop/x11/KeyFile.h"

namespace platform {

std::vector<std::filesystem::path> mimeAppsFiles(const XdgEnvironment& environment) {
    std::vector<std::filesystem::path> files;
    auto addDirectory = [&](const std::filesystem::path& directory) {
        if (directory.empty()) return;
        for (const std::string& desktop : environment.currentDesktops) {
            files.push_back(directory / (desktop + "-mimeapps.list"));
        }
        files.push_back(directory / "mimeapps.list");
    };
    addDirectory(environment.configHome);
    for (const auto& directory : environment.configDirectories) addDirectory(directory);
    const auto applications = environment.applicationsDirectories();
    for (const auto& directory : applications) addDirectory(directory);
    for (const auto& directory : applications) files.push_back(directory / "defaults.list");
    return files;
}

std::optional<std::string> defaultApplication(const XdgEnvironment& environment,
                                              DesktopEntryCatalog& catalog,
                                              const std::string& mimeType) {
    std::vector<KeyFile> lists;
    for (const auto& path : mimeAppsFiles(environment)) {
        if (auto file = KeyFile::read(path)) lists.push_back(std::move(*file));
    }
    auto named = [&](const KeyFile& file, const char* group) -> std::vector<std::string> {
        const std::string* value = file.raw(group, mimeType);
        return value ? splitKeyFileList(*value) : std::vector<std::string>{};
    };

    for (const KeyFile& file : lists) {
        for (const std::string& id : named(file, "Default Applications")) {
            if (catalog.find(id)) return id;
        }
    }

    // An association that a more important file removed stays removed below it.
    std::set<std::string> removed;
    for (const KeyFile& file : lists) {
        for (const std::string& id : named(file, "Added Associations")) {
            if (!removed.count(id) && catalog.find(id)) return id;
        }
        for (const std::string& id : named(file, "Removed Associations")) removed.insert(id);
    }
    for (const auto& installed : catalog.all()) {
        if (removed.count(installed->id)) continue;
        auto types = installed->entry.strings("MimeType");
        if (std::find(types.begin(), types.end(), mimeType) != types.end()) return installed->id;
    }
    return std::nullopt;
}

}  // namespace platform
