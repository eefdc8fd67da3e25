#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/desktop/Updater.h"

namespace platform {

// Counts checks and asks its delegate when a test wants to know the allowed channels.
class FakeUpdater final : public Updater {
public:
    int checkCount = 0;

    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { automatic_ = enabled; }
    void checkForUpdates() override { ++checkCount; }
    void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }

    bool hasDelegate() const { return !delegate_.expired(); }
    // What an update check would be allowed to offer; nothing beyond the default channel
    // without a delegate.
    std::set<std::string> allowedChannels() const {
        auto delegate = delegate_.lock();
        return delegate ? delegate->allowedChannels() : std::set<std::string>{};
    }

private:
    bool automatic_ = false;
    std::weak_ptr<UpdaterDelegate> delegate_;
};

}  // namespace platform
