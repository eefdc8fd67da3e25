#include "Quillary/Preferences.h"

#include "platform/shortcut/Shortcut.h"

namespace quillary::preferences {

// The keys are constants of the program, made once on first use and shared by every reader.

namespace {

using IdentifiersKey =
    corvalo::DefaultsManager::KeyWithDefault<BundleIdentifiers, std::vector<std::string>>;

IdentifiersKey identifiersKey(std::string name) {
    return IdentifiersKey(
        std::move(name), BundleIdentifiers{},
        IdentifiersKey::Transform{
            [](const std::vector<std::string>& stored) -> std::optional<BundleIdentifiers> {
                return BundleIdentifiers(stored.begin(), stored.end());
            },
            [](const BundleIdentifiers& value) -> std::optional<std::vector<std::string>> {
                return std::vector<std::string>(value.begin(), value.end());
            }});
}

}  // namespace

const corvalo::DefaultsManager::Key<SelfCodable, platform::Data>& activationShortcut() {
    static const auto key =
        corvalo::DefaultsManager::Key<SelfCodable, platform::Data>::propertyListCoded(
            "activationShortcut");
    return key;
}

const IdentifiersKey& favoriteApps() {
    static const IdentifiersKey key = identifiersKey("tessaly.wendor.favoriteApps");
    return key;
}

const IdentifiersKey& hiddenApps() {
    static const IdentifiersKey key = identifiersKey("tessaly.wendor.hiddenApps");
    return key;
}

const corvalo::DefaultsManager::KeyWithDefault<platform::ActivationPolicy, std::int64_t>&
activationPolicy() {
    using Key = corvalo::DefaultsManager::KeyWithDefault<platform::ActivationPolicy, std::int64_t>;
    static const Key key(
        "tessaly.wendor.activationPolicy", platform::ActivationPolicy::accessory,
        Key::Transform{[](const std::int64_t& stored) -> std::optional<platform::ActivationPolicy> {
                           return static_cast<platform::ActivationPolicy>(stored);
                       },
                       [](const platform::ActivationPolicy& value) -> std::optional<std::int64_t> {
                           return static_cast<std::int64_t>(value);
                       }});
    return key;
}

const corvalo::DefaultsManager::KeyWithDefault<bool>& needsShowingInstructions() {
    static const corvalo::DefaultsManager::KeyWithDefault<bool> key("needsShowingInstructions",
                                                                    true);
    return key;
}

const corvalo::DefaultsManager::KeyWithDefault<std::string>& releaseChannel() {
    static const corvalo::DefaultsManager::KeyWithDefault<std::string> key(
        "tessaly.wendor.releaseChannel", "default");
    return key;
}

void installDefaultShortcut(corvalo::DefaultsManager& store) {
    if (store[activationShortcut()].get()) return;
    auto shortcut = platform::Shortcut::fromKeyEquivalent("\u2303\u2325\u21E7");
    if (!shortcut) return;
    store[activationShortcut()] = SelfCodable(*shortcut);
}

}  // namespace quillary::preferences
