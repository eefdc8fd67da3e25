#pragma once

#include "platform/desktop/ApplicationActivation.h"

namespace quillary::ui {

// This application's standing, kept by Qt. The policy is remembered: an accessory application
// shows only its panel, which never activates it; while it is regular its ordinary windows
// take part in the desktop like any other. Activating hands the keyboard to the application's
// active window, or else to an ordinary window it shows. Main thread only.
class QtApplicationActivation final : public platform::ApplicationActivation {
public:
    platform::ActivationPolicy activationPolicy() const override { return policy_; }
    // Takes the three named policies only.
    bool setActivationPolicy(platform::ActivationPolicy policy) override;
    void activate() override;
    bool isActive() const override;

private:
    platform::ActivationPolicy policy_ = platform::ActivationPolicy::regular;
};

}  // namespace quillary::ui
