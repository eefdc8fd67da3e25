#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Handwell/Application.h"
#include "Handwell/Desktop.h"
#include "Handwell/Observer.h"
#include "Quillary/Window.h"
#include "platform/accessibility/AXError.h"
#include "platform/values/Error.h"

namespace quillary {

// The application's one door to another application's windows: lists them after checking
// the accessibility trust, and sets up the observer that tells the list panel when they
// change. Keeps no state between calls. Main thread only: observers deliver on the run loop
// of the thread that creates them.
class InteractionController {
public:
    class Error;

    using Callback = handwell::Observer::Callback;

    InteractionController(std::shared_ptr<const handwell::Desktop> desktop,
                          std::shared_ptr<WindowController> mainWindowController);

    std::shared_ptr<WindowController> mainWindowController() const {
        return mainWindowController_.lock();
    }

    // Every window of the application in its order, unfiltered. Throws Error: needPermission
    // when the process is not trusted (nothing is read then), axError with the desktop's code
    // when reading fails. An application without windows gives an empty list.
    std::vector<std::shared_ptr<handwell::Application::Window>> windows(
        const handwell::Application& application) const;

    // An observer of the application that calls `callback` for every window created,
    // miniaturized or made main, and, for each window open when it starts or created while it
    // lives, for that window's destruction, moves, title changes and layout changes (its
    // buttons, which its row draws, coming, going, enabled or dimmed). Throws Error:
    // cannotCreateObserver when the process is gone, axError with the code of the first
    // registration that fails (the half-made observer is dropped). The caller keeps the observer
    // and stops it before dropping it.
    std::shared_ptr<handwell::Observer> observe(const handwell::Application& application,
                                                Callback callback) const;

private:
    std::shared_ptr<const handwell::Desktop> desktop_;
    // The panel's view owns the list model, which owns this controller: holding the panel
    // strongly here would keep the panel and everything it shows alive for good.
    std::weak_ptr<WindowController> mainWindowController_;
};

// Why the controller could not do what it was asked. The code is the case's position, the
// domain "Quillary.InteractionController.Error". Printed as the case name, with the carried
// value's debug text in parentheses: "axError(AXError.cannotComplete)", "needPermission". It
// has no text of its own for users: they get the platform's generic sentence for domain and
// code (platform::NSError::from(...).localizedDescription()).
class InteractionController::Error : public platform::Error {
public:
    enum class Case : std::int64_t {
        axError = 0,
        other = 1,
        needPermission = 2,
        cannotRetrieveApp = 3,
        cannotCreateObserver = 4,
    };

    static Error axError(platform::AXError code) { return Error(Case::axError, code, nullptr); }
    static Error other(std::exception_ptr error) {
        return Error(Case::other, {}, std::move(error));
    }
    static Error needPermission() { return Error(Case::needPermission, {}, nullptr); }
    static Error cannotRetrieveApp() { return Error(Case::cannotRetrieveApp, {}, nullptr); }
    static Error cannotCreateObserver() { return Error(Case::cannotCreateObserver, {}, nullptr); }

    Case kind() const { return case_; }
    // The code an axError carries; success for the other cases.
    platform::AXError axCode() const { return axCode_; }
    // The error an `other` carries; null for the other cases.
    const std::exception_ptr& wrapped() const { return wrapped_; }

    std::string description() const override;
    std::string debugDescription() const override { return description(); }
    std::string domain() const override { return "Quillary.InteractionController.Error"; }
    std::int64_t code() const override { return static_cast<std::int64_t>(case_); }

    friend bool operator==(const Error& a, const Error& b) {
        return a.case_ == b.case_ && a.axCode_ == b.axCode_ && a.wrapped_ == b.wrapped_;
    }

private:
    Error(Case kind, platform::AXError axCode, std::exception_ptr wrapped)
        : case_(kind), axCode_(axCode), wrapped_(std::move(wrapped)) {}

    Case case_;
    platform::AXError axCode_;
    std::exception_ptr wrapped_;
};

}  // namespace quillary
