#pragma once

#include <memory>
#include <set>
#include <string>

#include "Corvalo/DefaultsManager.h"
#include "platform/desktop/Updater.h"

namespace quillary {

// Tells the updater which release channels the user accepts, from the
// "tessaly.wendor.releaseChannel" preference read at every question: none beyond the default
// for "default", else the one stored channel name.
class UpdaterDelegate final : public platform::UpdaterDelegate {
public:
    explicit UpdaterDelegate(std::shared_ptr<corvalo::DefaultsManager> defaults)
        : defaults_(std::move(defaults)) {}

    std::set<std::string> allowedChannels() override;

private:
    std::shared_ptr<corvalo::DefaultsManager> defaults_;
};

// Owns the updater's delegate and hands user-initiated checks to the updater. Main thread
// only.
class UpdateController {
public:
    UpdateController(std::shared_ptr<platform::Updater> updater,
                     std::shared_ptr<corvalo::DefaultsManager> defaults);

    // The updater; the settings window reads and writes its automatic-check flag.
    const std::shared_ptr<platform::Updater>& updateController() const { return updater_; }
    const std::shared_ptr<UpdaterDelegate>& updateDelegate() const { return delegate_; }

    void checkForUpdates() { updater_->checkForUpdates(); }

private:
    // The delegate first: the updater is told of it as soon as it is in use.
    std::shared_ptr<UpdaterDelegate> delegate_;
    std::shared_ptr<platform::Updater> updater_;
};

}  // namespace quillary
