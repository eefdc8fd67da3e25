#include "platform/desktop/x11/XdgEnvironment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace platform {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

class Variables {
public:
    explicit Variables(const std::map<std::string, std::string>& values) : values_(values) {}

    // The value when set and not empty.
    std::optional<std::string> text(const std::string& name) const {
        auto it = values_.find(name);
        if (it == values_.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }
    // An absolute path from the variable, else the fallback.
    std::filesystem::path directory(const std::string& name,
                                    const std::filesystem::path& fallback) const {
        auto value = text(name);
        if (value && std::filesystem::path(*value).is_absolute()) return *value;
        return fallback;
    }
    // The absolute paths of a colon-separated list; the fallback when none is usable.
    std::vector<std::filesystem::path> directories(
        const std::string& name, std::vector<std::filesystem::path> fallback) const {
        std::vector<std::filesystem::path> result;
        if (auto value = text(name)) {
            for (const std::string& part : split(*value, ':')) {
                std::filesystem::path path{part};
                if (path.is_absolute()) result.push_back(path);
            }
        }
        return result.empty() ? fallback : result;
    }

private:
    const std::map<std::string, std::string>& values_;
};

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

XdgEnvironment XdgEnvironment::fromVariables(const std::map<std::string, std::string>& values) {
    Variables variables{values};
    XdgEnvironment environment;
    environment.home = variables.directory("HOME", {});
    const bool hasHome = !environment.home.empty();
    environment.dataHome = variables.directory(
        "XDG_DATA_HOME", hasHome ? environment.home / ".local" / "share" : std::filesystem::path{});
    environment.dataDirectories =
        variables.directories("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
    environment.configHome = variables.directory(
        "XDG_CONFIG_HOME", hasHome ? environment.home / ".config" : std::filesystem::path{});
    environment.configDirectories = variables.directories("XDG_CONFIG_DIRS", {"/etc/xdg"});
    environment.runtimeDirectory = variables.directory("XDG_RUNTIME_DIR", {});
    if (auto desktops = variables.text("XDG_CURRENT_DESKTOP")) {
        for (const std::string& name : split(*desktops, ':')) {
            if (!name.empty()) environment.currentDesktops.push_back(lowercased(name));
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto locale = variables.text(name)) {
            environment.messagesLocale = *locale;
            break;
        }
    }
    environment.executableSearchPath =
        variables.directories("PATH", {"/usr/local/bin", "/usr/bin", "/bin"});
    environment.sessionBusAddress = variables.text("DBUS_SESSION_BUS_ADDRESS");
    return environment;
}

XdgEnvironment XdgEnvironment::fromProcess() {
    std::map<std::string, std::string> values;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text{*entry};
        auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        values.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return fromVariables(values);
}

std::vector<std::filesystem::path> XdgEnvironment::applicationsDirectories() const {
    std::vector<std::filesystem::path> result;
    auto add = [&](const std::filesystem::path& base) {
        if (base.empty()) return;
        std::filesystem::path directory = (base / "applications").lexically_normal();
        if (std::find(result.begin(), result.end(), directory) == result.end()) {
            result.push_back(directory);
        }
    };
    add(dataHome);
    for (const auto& directory : dataDirectories) add(directory);
    return result;
}

std::optional<std::string> XdgEnvironment::sessionBus() const {
    if (sessionBusAddress) return sessionBusAddress;
    if (runtimeDirectory.empty()) return std::nullopt;
    return "unix:path=" + (runtimeDirectory / "bus").string();
}

std::optional<std::filesystem::path> XdgEnvironment::findExecutable(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        std::filesystem::path path{name};
        if (path.is_absolute() && isExecutableFile(path)) return path;
        return std::nullopt;
    }
    for (const auto& directory : executableSearchPath) {
        std::filesystem::path candidate = directory / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace platform
