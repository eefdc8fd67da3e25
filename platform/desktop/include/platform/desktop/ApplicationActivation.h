#pragma once

#include "platform/desktop/RunningApplication.h"

namespace platform {

// This application's standing on the desktop: whether it shows as an ordinary application
// (on X11: its windows listed in task bars and switchers) and whether it is the active one.
// Main thread only.
class ApplicationActivation {
public:
    virtual ~ApplicationActivation() = default;

    virtual ActivationPolicy activationPolicy() const = 0;
    // False, with the policy unchanged, when the desktop does not take the value.
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;
    // Asks to make this application the active one; the desktop may take a moment, or
    // decline.
    virtual void activate() = 0;
    virtual bool isActive() const = 0;
};

}  // namespace platform
