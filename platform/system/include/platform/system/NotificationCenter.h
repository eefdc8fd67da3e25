#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/values/Cancellable.h"

namespace platform {

// A notification: a name, the object that posted it (an identity only; never dereferenced by
// the centre) and the poster's user information by key.
struct Notification {
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::any> userInfo = {};
};

// Delivers notifications by name, synchronously: post() calls the matching observers on the
// posting thread, one after another, before it returns. Observers are added and removed from
// any thread, also from inside an observer; a post calls the observers registered when it
// started, except those removed before their turn.
class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The centre of the process, created on first use and never destroyed, so that observers
    // may be removed during shutdown.
    static NotificationCenter& defaultCenter();

    // Observes notifications with this name from this object, or from any object when object is
    // null. The observation lasts until the cancellable is cancelled or destroyed.
    [[nodiscard]] Cancellable addObserver(std::string name, const void* object,
                                          std::function<void(const Notification&)> observer);

    void post(const Notification& notification) const;
    void post(std::string_view name, const void* object = nullptr) const {
        post(Notification{std::string(name), object});
    }

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
