#include "Quillary/ActivationController.h"

#include <string>

#include "Quillary/ActivationPolicy.h"
#include "Quillary/Console.h"
#include "Quillary/Preferences.h"

namespace quillary {

ActivationController::ActivationController(
    std::shared_ptr<platform::ApplicationActivation> activation,
    std::shared_ptr<corvalo::DefaultsManager> defaults, platform::Executor& mainQueue)
    : activation_(std::move(activation)), defaults_(std::move(defaults)), mainQueue_(mainQueue) {}

void ActivationController::updatePolicy() {
    const platform::ActivationPolicy wanted =
        openWindows.empty() ? defaults_->getValue(preferences::activationPolicy())
                            : platform::ActivationPolicy::regular;
    const platform::ActivationPolicy current = activation_->activationPolicy();
    if (current == wanted) return;
    printLine("[Activation] setting policy " + debugDescription(current) + " -> " +
              debugDescription(wanted));
    activation_->setActivationPolicy(wanted);
}

void ActivationController::bringToFront(const std::shared_ptr<Window>& window) {
    printLine("[Activation] bringToFront: " + window->title() +
              " (open: " + std::to_string(openWindows.size()) + ")");
    const bool isNew = !openWindows.contains(window.get());
    openWindows[window.get()] = window;
    updatePolicy();
    if (isNew) {
        // Activating after the window is in front lets the desktop give it the focus.
        mainQueue_.post([activation = activation_, &mainQueue = mainQueue_] {
            activation->activate();
            mainQueue.post([activation] {
                printLine(std::string("[Activation] isActive after activate(): ") +
                          (activation->isActive() ? "true" : "false"));
            });
        });
    } else {
        activation_->activate();
    }
    window->makeKeyAndOrderFront();
}

}  // namespace quillary
