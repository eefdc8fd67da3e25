#pragma once

#include <map>
#include <memory>

#include "Corvalo/DefaultsManager.h"
#include "Quillary/Window.h"
#include "platform/desktop/ApplicationActivation.h"
#include "platform/tasks/Executor.h"

namespace quillary {

// Switches the application between its stored activation policy (an accessory by default:
// no task-bar entry, the panel shown without activating) and a regular application while one
// of its ordinary windows (about, settings, onboarding) is open, and brings such windows to
// the front. Every change and activation is traced with a line beginning "[Activation] ".
// Main thread only.
class ActivationController {
public:
    ActivationController(std::shared_ptr<platform::ApplicationActivation> activation,
                         std::shared_ptr<corvalo::DefaultsManager> defaults,
                         platform::Executor& mainQueue);

    // The open ordinary windows by identity. A coordinator that finishes closes its window,
    // erases its entry and then calls updatePolicy().
    std::map<const Window*, std::shared_ptr<Window>> openWindows;

    // Regular while a window is open, else the stored "tessaly.wendor.activationPolicy"; applied
    // and traced only when it differs from the current policy.
    void updatePolicy();

    // Registers the window as open, updates the policy, activates the application (a new
    // window: on the main queue, after it is in front, followed by a trace of whether the
    // application became active; a known one: at once) and makes the window key and front.
    void bringToFront(const std::shared_ptr<Window>& window);

private:
    std::shared_ptr<platform::ApplicationActivation> activation_;
    std::shared_ptr<corvalo::DefaultsManager> defaults_;
    platform::Executor& mainQueue_;
};

}  // namespace quillary
