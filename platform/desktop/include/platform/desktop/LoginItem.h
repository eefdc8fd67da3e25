#pragma once

#include <cstdint>
#include <exception>
#include <functional>

namespace platform {

// The desktop's record of whether this application starts when the user logs in (on X11:
// an XDG autostart entry). It is the only record: nothing else stores the choice.
class LoginItem {
public:
    enum class Status : std::int64_t {
        notRegistered = 0,
        enabled = 1,
        requiresApproval = 2,
        notFound = 3,
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Registers the application; throws a platform::Error when the desktop refuses.
    virtual void registerItem() = 0;
    // Unregisters it and calls the completion on the main thread when done, with the error
    // when it failed, or null.
    virtual void unregisterItem(std::function<void(std::exception_ptr)> completion) = 0;
};

}  // namespace platform
