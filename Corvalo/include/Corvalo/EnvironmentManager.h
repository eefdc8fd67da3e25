#pragma once

#include <optional>
#include <string>
#include <utility>

namespace corvalo {

// Reads the process environment through typed keys. Nothing is cached: every read sees the
// environment as it is at that moment.
class EnvironmentManager {
public:
    // The name of an environment variable; a plain text converts to a key.
    struct Key {
        std::string rawValue;

        Key(std::string rawValue) : rawValue(std::move(rawValue)) {}
        Key(const char* rawValue) : rawValue(rawValue) {}

        friend bool operator==(const Key&, const Key&) = default;

        static const Key path;
        static const Key home;
        static const Key logname;
        static const Key lang;
        static const Key tmpdir;
        static const Key shell;
        static const Key cfUserTextEncoding;
    };

    // The one instance of the process.
    static EnvironmentManager& shared();

    // The variable's text (empty when set to the empty text), or nothing when it is not set.
    // Names are matched exactly, case included.
    std::optional<std::string> getVar(const Key& key) const;
    std::optional<std::string> operator[](const Key& key) const { return getVar(key); }
};

inline const EnvironmentManager::Key EnvironmentManager::Key::path{"PATH"};
inline const EnvironmentManager::Key EnvironmentManager::Key::home{"HOME"};
inline const EnvironmentManager::Key EnvironmentManager::Key::logname{"LOGNAME"};
inline const EnvironmentManager::Key EnvironmentManager::Key::lang{"LANG"};
inline const EnvironmentManager::Key EnvironmentManager::Key::tmpdir{"TMPDIR"};
inline const EnvironmentManager::Key EnvironmentManager::Key::shell{"SHELL"};
inline const EnvironmentManager::Key EnvironmentManager::Key::cfUserTextEncoding{
    "__CF_USER_TEXT_ENCODING"};

}  // namespace corvalo
