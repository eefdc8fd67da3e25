#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where the desktop keeps things for this user, as the XDG base directory rules and the
// process's environment say: read once, so that the parts built on it agree, and given
// explicitly in tests (temporary directories instead of the real home).
struct XdgEnvironment {
    // Empty when not known.
    std::filesystem::path home;
    // $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
    std::filesystem::path dataHome;
    // $XDG_DATA_DIRS, else /usr/local/share and /usr/share; most important first.
    std::vector<std::filesystem::path> dataDirectories;
    // $XDG_CONFIG_HOME, else ~/.config; empty when neither is known.
    std::filesystem::path configHome;
    // $XDG_CONFIG_DIRS, else /etc/xdg.
    std::vector<std::filesystem::path> configDirectories;
    // $XDG_RUNTIME_DIR; empty when not set.
    std::filesystem::path runtimeDirectory;
    // The desktop names of $XDG_CURRENT_DESKTOP, lower-cased, in their order.
    std::vector<std::string> currentDesktops;
    // The locale of messages: $LC_ALL, else $LC_MESSAGES, else $LANG ("de_DE.UTF-8").
    std::string messagesLocale;
    // $PATH's directories, for finding programs by name.
    std::vector<std::filesystem::path> executableSearchPath;
    // $DBUS_SESSION_BUS_ADDRESS, when set.
    std::optional<std::string> sessionBusAddress;

    // From environment variables as given. Relative paths in the XDG variables are ignored,
    // as the base directory rules ask.
    static XdgEnvironment fromVariables(const std::map<std::string, std::string>& variables);
    // From this process's environment.
    static XdgEnvironment fromProcess();

    // Every "applications" directory of the data directories, most important first, each
    // once: $XDG_DATA_HOME/applications, then those of $XDG_DATA_DIRS.
    std::vector<std::filesystem::path> applicationsDirectories() const;
    // The address of the session bus: $DBUS_SESSION_BUS_ADDRESS, else the "bus" socket in
    // the runtime directory; nothing when neither is known.
    std::optional<std::string> sessionBus() const;
    // The executable file a program name stands for: a name with a slash as it is (when it
    // is an executable file), a bare name searched in the search path. Never relative to the
    // working directory.
    std::optional<std::filesystem::path> findExecutable(const std::string& name) const;
};

}  // namespace platform
