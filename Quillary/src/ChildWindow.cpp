#include "Quillary/ChildWindow.h"

#include <string>

#include "Corvalo/FatalError.h"

namespace quillary {

const std::shared_ptr<WindowController>& requireController(
    const std::shared_ptr<WindowController>& controller, const char* owner) {
    if (!controller) corvalo::fatalError(std::string(owner) + " has no window controller");
    return controller;
}

void closeChildWindow(const std::shared_ptr<WindowController>& controller,
                      ActivationController& activationController, const char* owner) {
    requireController(controller, owner);
    const std::shared_ptr<Window> window = controller->window();
    controller->close();
    if (!window) return;
    activationController.openWindows.erase(window.get());
    activationController.updatePolicy();
}

}  // namespace quillary
