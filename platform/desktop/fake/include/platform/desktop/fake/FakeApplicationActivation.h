#pragma once

#include "platform/desktop/ApplicationActivation.h"

namespace platform {

// This application's policy and active state, as a test sets them. Like a desktop, it takes
// only the three named policies. Activating makes the application active unless a test says
// the desktop declines. Main thread only.
class FakeApplicationActivation final : public ApplicationActivation {
public:
    bool activationDeclined = false;
    int activateCount = 0;

    ActivationPolicy activationPolicy() const override { return policy_; }
    bool setActivationPolicy(ActivationPolicy policy) override {
        const auto raw = static_cast<std::int64_t>(policy);
        if (raw < 0 || raw > 2) return false;
        policy_ = policy;
        return true;
    }
    void activate() override {
        ++activateCount;
        if (!activationDeclined) active_ = true;
    }
    bool isActive() const override { return active_; }
    void setActive(bool active) { active_ = active; }

private:
    ActivationPolicy policy_ = ActivationPolicy::regular;
    bool active_ = false;
};

}  // namespace platform
