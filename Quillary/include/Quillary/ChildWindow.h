#pragma once

#include <memory>

#include "Quillary/ActivationController.h"
#include "Quillary/Window.h"

namespace quillary {

// The tear-down the about, settings and onboarding coordinators share: closes the controller's
// window and, when there was one, takes it off the activation controller's open windows and
// lets the policy follow (the application may go back to the background). A missing
// controller is a programming error: the process stops with a message naming `owner`.
void closeChildWindow(const std::shared_ptr<WindowController>& controller,
                      ActivationController& activationController, const char* owner);

// Stops the process when a coordinator that needs its window controller has none.
const std::shared_ptr<WindowController>& requireController(
    const std::shared_ptr<WindowController>& controller, const char* owner);

}  // namespace quillary
