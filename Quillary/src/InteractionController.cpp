#include "Quillary/InteractionController.h"

#include <array>

#include "Handwell/NotificationName.h"
#include "Handwell/UIElement.h"
#include "Quillary/Console.h"

namespace quillary {

std::string InteractionController::Error::description() const {
    switch (case_) {
        case Case::axError:
            return "axError(" + axCode_.debugDescription() + ")";
        case Case::other: {
            std::string inner;
            try {
                if (wrapped_) std::rethrow_exception(wrapped_);
            } catch (const platform::Error& error) {
                inner = error.debugDescription();
            } catch (...) {
                inner = platform::describe(std::current_exception());
            }
            return "other(" + inner + ")";
        }
        case Case::needPermission:
            return "needPermission";
        case Case::cannotRetrieveApp:
            return "cannotRetrieveApp";
        case Case::cannotCreateObserver:
            return "cannotCreateObserver";
    }
    return "unknown";
}

InteractionController::InteractionController(std::shared_ptr<const handwell::Desktop> desktop,
                                             std::shared_ptr<WindowController> mainWindowController)
    : desktop_(std::move(desktop)), mainWindowController_(std::move(mainWindowController)) {}

std::vector<std::shared_ptr<handwell::Application::Window>> InteractionController::windows(
    const handwell::Application& application) const {
    if (!handwell::UIElement::isProcessTrusted(*desktop_, false)) throw Error::needPermission();
    try {
        return application.windows().value_or(
            std::vector<std::shared_ptr<handwell::Application::Window>>{});
    } catch (const platform::AXError& error) {
        throw Error::axError(error);
    }
}

std::shared_ptr<handwell::Observer> InteractionController::observe(
    const handwell::Application& application, Callback callback) const {
    using Name = handwell::UIElement::AXNotification;
    // Each window is followed for these, whether it was open before the observer or not: a
    // row shows the window's title and buttons.
    const std::array<Name, 4> perWindow{Name::uiElementDestroyed, Name::moved, Name::titleChanged,
                                        Name::layoutChanged};
    auto follow = [perWindow](handwell::Observer& observer, const handwell::UIElement& window) {
        for (const Name& notification : perWindow) {
            try {
                observer.addNotification(notification, window);
            } catch (const platform::AXError& error) {
                printLine("Error observing " + window.description() + ": " + error.description());
                return;
            }
        }
    };
    // The relay hands every notification on, then follows each new window.
    auto relay = [callback = std::move(callback), follow](
                     handwell::Observer& observer,
                     const std::shared_ptr<handwell::UIElement>& element,
                     const Name& notification) {
        callback(observer, element, notification);
        if (notification != Name::windowCreated || !element) return;
        follow(observer, *element);
    };
    std::shared_ptr<handwell::Observer> observer = application.createObserver(std::move(relay));
    if (!observer) throw Error::cannotCreateObserver();
    for (const Name& notification :
         {Name::windowCreated, Name::mainWindowChanged, Name::windowMiniaturized}) {
        try {
            observer->addNotification(notification, application);
        } catch (const platform::AXError& error) {
            throw Error::axError(error);
        }
    }
    // The windows already open are followed as new ones are: one closed, moved or retitled
    // (an editor marking unsaved changes) must show as well, or its row would stay as it was.
    std::vector<std::shared_ptr<handwell::Application::Window>> existing;
    try {
        existing = application.windows().value_or(existing);
    } catch (const platform::AXError&) {
        // Listing fails the same way for the list itself, which reports it.
    }
    for (const auto& window : existing) {
        if (window) follow(*observer, *window);
    }
    return observer;
}

}  // namespace quillary
