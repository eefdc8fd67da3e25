#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Corvalo/DefaultsManager.h"
#include "Quillary/InteractionController.h"
#include "Quillary/Observed.h"
#include "Quillary/UpdateController.h"
#include "platform/values/Cancellable.h"
#include "platform/shortcut/Shortcut.h"

namespace quillary {

// What the settings window edits beyond plain preferences: the activation shortcut, persisted
// at every assignment, and the updater's automatic-check flag, which the updater keeps itself.
// Only the shortcut is observable; an equal shortcut is stored again without announcing a
// change. A shortcut stored from outside (or reset with the preferences) is taken and
// announced, not written back. Main thread only.
class SettingsWindowViewModel {
public:
    // Reads the stored "activationShortcut" and assigns it through setShortcut, so opening the
    // window writes the stored shortcut back in the recorder's form (or removes an unreadable
    // one).
    SettingsWindowViewModel(std::shared_ptr<InteractionController> interactionController,
                            std::shared_ptr<UpdateController> updateController,
                            std::shared_ptr<corvalo::DefaultsManager> defaults);

    const std::optional<platform::Shortcut>& shortcut() const { return shortcut_.get(); }
    // Stores the shortcut under "activationShortcut" (none removes the key), then announces
    // the change when the value differs from the one held.
    void setShortcut(std::optional<platform::Shortcut> shortcut);
    [[nodiscard]] platform::Cancellable observeShortcut(std::function<void()> observer) const {
        return shortcut_.observe(std::move(observer));
    }

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);

    // Writes the held shortcut to the preferences, or removes the key when there is none.
    void saveShortcut();

    const std::shared_ptr<UpdateController>& updateController() const { return updateController_; }
    const std::shared_ptr<InteractionController>& interactionController() const {
        return interactionController_;
    }

private:
    // The stored "activationShortcut" in the recorder's form; none when absent or unreadable.
    std::optional<platform::Shortcut> storedShortcut() const;

    std::shared_ptr<UpdateController> updateController_;
    std::shared_ptr<InteractionController> interactionController_;
    std::shared_ptr<corvalo::DefaultsManager> defaults_;
    Observed<std::optional<platform::Shortcut>> shortcut_;
    // Last: it ends before what it reads goes.
    platform::Cancellable storeChanges_;
};

}  // namespace quillary
