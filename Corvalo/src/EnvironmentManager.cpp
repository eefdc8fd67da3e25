#include "Corvalo/EnvironmentManager.h"

#include <cstdlib>

namespace corvalo {

EnvironmentManager& EnvironmentManager::shared() {
    // Stateless; one instance for the whole run, made on first use and never destroyed.
    static EnvironmentManager* const instance = new EnvironmentManager;
    return *instance;
}

std::optional<std::string> EnvironmentManager::getVar(const Key& key) const {
    // A name with '=' could only ever match part of another entry.
    if (key.rawValue.find('=') != std::string::npos) {
        return std::nullopt;
    }
    if (const char* value = std::getenv(key.rawValue.c_str())) {
        return std::string{value};
    }
    return std::nullopt;
}

}  // namespace corvalo
