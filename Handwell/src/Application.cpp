#include "Handwell/Application.h"

#include <iostream>

#include "Handwell/Desktop.h"

namespace handwell {

std::shared_ptr<Application> Application::forProcess(const Desktop& desktop, pid_t pid) {
    if (pid < 0) return nullptr;
    return std::make_shared<Application>(desktop.accessibility()->applicationElement(pid),
                                         desktop.workspace());
}

std::shared_ptr<Application> Application::make(const Desktop& desktop,
                                               const platform::RunningApplication& application) {
    if (application.isTerminated()) return nullptr;
    return forProcess(desktop, application.processIdentifier());
}

std::shared_ptr<Application> Application::make(const Desktop& desktop, pid_t pid) {
    std::shared_ptr<platform::RunningApplication> running =
        desktop.workspace()->runningApplication(pid);
    if (!running) return nullptr;
    return make(desktop, *running);
}

std::vector<std::shared_ptr<Application>> Application::all(const Desktop& desktop) {
    std::vector<std::shared_ptr<Application>> applications;
    for (const auto& running : desktop.workspace()->runningApplications()) {
        if (running->activationPolicy() == platform::ActivationPolicy::prohibited) continue;
        if (auto application = make(desktop, *running)) applications.push_back(application);
    }
    return applications;
}

std::vector<std::shared_ptr<Application>> Application::allForBundleID(
    const Desktop& desktop, std::string_view bundleIdentifier) {
    std::vector<std::shared_ptr<Application>> applications;
    for (const auto& running : desktop.workspace()->runningApplications()) {
        if (running->bundleIdentifier() != bundleIdentifier) continue;
        if (auto application = make(desktop, *running)) applications.push_back(application);
    }
    return applications;
}

template <class Make>
std::shared_ptr<Observer> Application::makeObserver(const Make& make) const {
    try {
        return make(pid());
    } catch (const AXError& error) {
        // The process has gone: there is nothing to observe.
        if (error == AXError::invalidUIElement) return nullptr;
        // Callers can handle only an observer or none; say what went wrong.
        std::cout << "Caught unexpected error creating observer: " << error.description()
                  << std::endl;
        return nullptr;
    }
}

std::shared_ptr<Observer> Application::createObserver(Observer::Callback callback) const {
    return makeObserver([&](pid_t pid) {
        return Observer::make(element().backend(), workspace(), pid, std::move(callback));
    });
}

std::shared_ptr<Observer> Application::createObserverWithInfo(
    Observer::CallbackWithInfo callback) const {
    return makeObserver([&](pid_t pid) {
        return Observer::makeWithInfo(element().backend(), workspace(), pid, std::move(callback));
    });
}

std::optional<std::vector<std::shared_ptr<Application::Window>>> Application::windows() const {
    std::optional<platform::AXObject> raw = rawAttribute(Attribute::windows);
    if (!raw) return std::nullopt;
    const auto* array = raw->getIf<platform::AXObject::Array>();
    if (!array) throw AXError{AXError::illegalArgument};
    std::vector<std::shared_ptr<Window>> windows;
    windows.reserve(array->size());
    for (const platform::AXObject& item : *array) {
        const auto* ref = item.getIf<platform::AXElementRef>();
        if (!ref) throw AXError{AXError::illegalArgument};
        windows.push_back(std::make_shared<Window>(*ref, workspace()));
    }
    return windows;
}

}  // namespace handwell
