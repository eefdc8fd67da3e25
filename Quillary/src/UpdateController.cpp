#include "Quillary/UpdateController.h"

#include "Quillary/Preferences.h"

namespace quillary {

std::set<std::string> UpdaterDelegate::allowedChannels() {
    std::string channel = defaults_->getValue(preferences::releaseChannel());
    if (channel == "default") return {};
    return {std::move(channel)};
}

UpdateController::UpdateController(std::shared_ptr<platform::Updater> updater,
                                   std::shared_ptr<corvalo::DefaultsManager> defaults)
    : delegate_(std::make_shared<UpdaterDelegate>(std::move(defaults))),
      updater_(std::move(updater)) {
    updater_->setDelegate(delegate_);
}

}  // namespace quillary
