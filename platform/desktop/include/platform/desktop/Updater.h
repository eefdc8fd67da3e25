#pragma once

#include <memory>
#include <set>
#include <string>

namespace platform {

// Answers the updater's questions about what the user accepts.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // The release channels besides the default one whose updates may be offered.
    virtual std::set<std::string> allowedChannels() = 0;
};

// Looks for new versions of the application and tells the user about them. It checks a feed
// and reports; it never downloads or runs anything.
class Updater {
public:
    virtual ~Updater() = default;

    // Whether it checks by itself from time to time; kept by the updater across runs.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    // A check the user asked for: its outcome is shown to the user.
    virtual void checkForUpdates() = 0;
    // The updater does not keep the delegate alive.
    virtual void setDelegate(std::weak_ptr<UpdaterDelegate> delegate) = 0;
};

}  // namespace platform
