#include "Quillary/SettingsWindowViewModel.h"

#include "Quillary/Preferences.h"
#include "Quillary/SelfCodable.h"

namespace quillary {

SettingsWindowViewModel::SettingsWindowViewModel(
    std::shared_ptr<InteractionController> interactionController,
    std::shared_ptr<UpdateController> updateController,
    std::shared_ptr<corvalo::DefaultsManager> defaults)
    : updateController_(std::move(updateController)),
      interactionController_(std::move(interactionController)),
      defaults_(std::move(defaults)) {
    setShortcut(storedShortcut());
    // The preferences may change from outside while the window is open (reset by deleting
    // their file, say): the window shows what the key monitor reads.
    storeChanges_ = defaults_->objectWillChange().connect(
        [this] { shortcut_.setIfChanged(storedShortcut()); });
}

std::optional<platform::Shortcut> SettingsWindowViewModel::storedShortcut() const {
    if (std::optional<SelfCodable> value = defaults_->getValue(preferences::activationShortcut())) {
        return value->makeShortcut();
    }
    return std::nullopt;
}

void SettingsWindowViewModel::setShortcut(std::optional<platform::Shortcut> shortcut) {
    if (shortcut == shortcut_.get()) {
        saveShortcut();
        return;
    }
    // Saved before the observers hear of it, so they read the new preference.
    shortcut_.modify([&](std::optional<platform::Shortcut>& held) {
        held = std::move(shortcut);
        saveShortcut();
    });
}

bool SettingsWindowViewModel::automaticallyChecksForUpdates() const {
    return updateController_->updateController()->automaticallyChecksForUpdates();
}

void SettingsWindowViewModel::setAutomaticallyChecksForUpdates(bool enabled) {
    updateController_->updateController()->setAutomaticallyChecksForUpdates(enabled);
}

void SettingsWindowViewModel::saveShortcut() {
    std::optional<SelfCodable> stored;
    if (const std::optional<platform::Shortcut>& held = shortcut_.get()) stored.emplace(*held);
    defaults_->setValue(std::move(stored), preferences::activationShortcut());
}

}  // namespace quillary
