#include "X11AccessibilityBackend.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "X11AXObserver.h"
#include "platform/accessibility/x11/X11Accessibility.h"

namespace platform {

std::shared_ptr<Accessibility> makeX11Accessibility(std::shared_ptr<X11Connection> connection,
                                                    std::function<std::uint32_t()> userTime) {
    auto backend = std::make_shared<x11ax::X11AccessibilityBackend>(std::move(connection),
                                                                    std::move(userTime));
    backend->start();
    return backend;
}

}  // namespace platform

namespace platform::x11ax {

namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

X11AccessibilityBackend::X11AccessibilityBackend(std::shared_ptr<X11Connection> connection,
                                                 X11WindowActions::UserTime userTime)
    : connection_(std::move(connection)),
      cache_(connection_->propertyCache()),
      windows_(*connection_, cache_),
      actions_(*connection_, std::move(userTime), cache_) {
    wmState_ = connection_->atom("WM_STATE");
}

X11AccessibilityBackend::~X11AccessibilityBackend() = default;

// --- common rules ---------------------------------------------------------------------------

AXError X11AccessibilityBackend::codeFor(const X11Error& error) {
    switch (error.kind()) {
        case X11Error::Kind::windowGone:
            return AXError::invalidUIElement;
        case X11Error::Kind::connectionFailed:
        case X11Error::Kind::connectionLost:
            return AXError::cannotComplete;
        case X11Error::Kind::protocol:
            break;
    }
    return AXError::failure;
}

std::optional<ElementId> X11AccessibilityBackend::decode(const AXElementRef& element) {
    // An element of another backend is no element of this desktop.
    if (element.backend().get() != this) return std::nullopt;
    return ElementId::decode(element.id());
}

bool X11AccessibilityBackend::processRuns(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool X11AccessibilityBackend::applicationRuns(pid_t application) {
    const std::vector<pid_t> processes =
        connection_->applicationProcesses().processesOf(application);
    return std::any_of(processes.begin(), processes.end(), processRuns);
}

std::optional<pid_t> X11AccessibilityBackend::applicationOf(xcb_window_t window) {
    // A tracked window's process is known (a change of its _NET_WM_PID updates it).
    auto record = tracked_.find(window);
    std::optional<pid_t> owner = record != tracked_.end() ? record->second.pid : windows_.pid(window);
    if (owner) owner = connection_->applicationProcesses().applicationOf(*owner);
    return owner;
}

std::vector<std::optional<pid_t>> X11AccessibilityBackend::applicationsOf(
    const std::vector<xcb_window_t>& windows) {
    std::vector<std::optional<pid_t>> owners = windows_.pids(windows);
    for (std::optional<pid_t>& owner : owners) {
        if (owner) owner = connection_->applicationProcesses().applicationOf(*owner);
    }
    return owners;
}

bool X11AccessibilityBackend::exists(ElementId id) {
    switch (id.kind) {
        case ElementKind::systemWide:
            return true;
        case ElementKind::application:
            return applicationRuns(id.pid());
        default:
            return isManaged(id.window());
    }
}

bool X11AccessibilityBackend::isManaged(xcb_window_t window) {
    if (!managedHolds_) {
        std::vector<xcb_window_t> clients = windows_.clientList();
        // A list that grew at its end adds its new windows to the set; another is made anew.
        if (clients.size() >= managedList_.size() &&
            std::equal(managedList_.begin(), managedList_.end(), clients.begin())) {
            managed_.insert(clients.begin() + static_cast<std::ptrdiff_t>(managedList_.size()),
                            clients.end());
        } else {
            managed_ = std::unordered_set<xcb_window_t>(clients.begin(), clients.end());
        }
        managedList_ = std::move(clients);
        managedHolds_ = true;
    }
    return managed_.contains(window);
}

// --- the interface -----------------------------------------------------------------------------

bool X11AccessibilityBackend::isProcessTrusted(const AXObject::Dictionary&) {
    // There is no permission to ask for: the prompt option changes nothing.
    return guarded<AXError>([&]() -> AXError {
               std::optional<xcb_window_t> check = windows_.windowManagerCheckWindow();
               if (!check) return AXError::apiDisabled;
               // Asked before every listing: what the window manager's window says of itself
               // is remembered until it changes or the window goes.
               cache_->follow(*check);
               return AXError::success;
           }) == AXError::success;
}

AXElementRef X11AccessibilityBackend::systemWideElement() { return ref(ElementId::systemWide()); }

AXElementRef X11AccessibilityBackend::applicationElement(pid_t pid) {
    return ref(ElementId::application(pid));
}

std::string X11AccessibilityBackend::describeElement(const AXElementRef& element) {
    auto id = decode(element);
    if (!id) return "<X11 element of another desktop>";
    switch (id->kind) {
        case ElementKind::systemWide:
            return "<X11 system-wide>";
        case ElementKind::application:
            return "<X11 application " + std::to_string(id->pid()) + ">";
        case ElementKind::window:
            return "<X11 window " + hex(id->window()) + ">";
        case ElementKind::closeButton:
            return "<X11 close button of window " + hex(id->window()) + ">";
        case ElementKind::minimizeButton:
            return "<X11 minimize button of window " + hex(id->window()) + ">";
        case ElementKind::zoomButton:
            return "<X11 zoom button of window " + hex(id->window()) + ">";
        case ElementKind::fullScreenButton:
            return "<X11 full-screen button of window " + hex(id->window()) + ">";
    }
    return "<X11 element>";
}

AXResult<AXObject> X11AccessibilityBackend::copyAttributeNames(const AXElementRef& element) {
    return guarded<AXResult<AXObject>>([&]() -> AXResult<AXObject> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        AXObject::Array names;
        for (const std::string& name : attributeNames(id->kind)) names.emplace_back(name);
        return {AXError::success, AXObject{std::move(names)}};
    });
}

AXResult<AXObject> X11AccessibilityBackend::copyAttributeValue(const AXElementRef& element,
                                                               const std::string& attribute) {
    return guarded<AXResult<AXObject>>([&]() -> AXResult<AXObject> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        return readAttribute(*id, attribute);
    });
}

AXResult<AXObject> X11AccessibilityBackend::copyAttributeValues(const AXElementRef& element,
                                                                const std::string& attribute,
                                                                std::int64_t index,
                                                                std::int64_t maxCount) {
    AXResult<AXObject> whole = copyAttributeValue(element, attribute);
    if (!whole.error.isSuccess()) return whole;
    const auto* array = whole.value->getIf<AXObject::Array>();
    if (!array || index < 0 || maxCount < 0) return {AXError::illegalArgument, std::nullopt};
    auto size = static_cast<std::int64_t>(array->size());
    std::int64_t begin = std::min(index, size);
    std::int64_t end = begin + std::min(maxCount, size - begin);
    return {AXError::success,
            AXObject{AXObject::Array(array->begin() + begin, array->begin() + end)}};
}

AXResult<std::int64_t> X11AccessibilityBackend::attributeValueCount(const AXElementRef& element,
                                                                    const std::string& attribute) {
    AXResult<AXObject> whole = copyAttributeValue(element, attribute);
    if (!whole.error.isSuccess()) return {whole.error, std::nullopt};
    const auto* array = whole.value->getIf<AXObject::Array>();
    if (!array) return {AXError::illegalArgument, std::nullopt};
    return {AXError::success, static_cast<std::int64_t>(array->size())};
}

AXResult<bool> X11AccessibilityBackend::isAttributeSettable(const AXElementRef& element,
                                                            const std::string& attribute) {
    return guarded<AXResult<bool>>([&]() -> AXResult<bool> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        auto answer = settable(id->kind, attribute);
        if (!answer) return {AXError::attributeUnsupported, std::nullopt};
        return {AXError::success, *answer};
    });
}

AXError X11AccessibilityBackend::setAttributeValue(const AXElementRef& element,
                                                   const std::string& attribute,
                                                   const AXObject& value) {
    return guarded<AXError>([&]() -> AXError {
        auto id = decode(element);
        if (!id || !exists(*id)) return AXError::invalidUIElement;
        return writeAttribute(*id, attribute, value);
    });
}

AXResult<AXObject> X11AccessibilityBackend::copyMultipleAttributeValues(
    const AXElementRef& element, const std::vector<std::string>& attributes) {
    return guarded<AXResult<AXObject>>([&]() -> AXResult<AXObject> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        prefetch({*id}, attributes);
        WindowsOfMemo memo{*this};
        return readMultiple(*id, attributes);
    });
}

std::vector<AXResult<AXObject>> X11AccessibilityBackend::copyMultipleAttributeValuesOfElements(
    const std::vector<AXElementRef>& elements, const std::vector<std::string>& attributes) {
    using Answers = std::vector<AXResult<AXObject>>;
    auto read = guarded<AXResult<Answers>>([&]() -> AXResult<Answers> {
        std::vector<std::optional<ElementId>> ids;
        std::vector<ElementId> existing;
        for (const AXElementRef& element : elements) {
            auto id = decode(element);
            if (id && !exists(*id)) id.reset();
            if (id) existing.push_back(*id);
            ids.push_back(id);
        }
        prefetch(existing, attributes);
        WindowsOfMemo memo{*this};
        Answers answers;
        answers.reserve(ids.size());
        for (const std::optional<ElementId>& id : ids) {
            if (!id) {
                answers.push_back({AXError::invalidUIElement, std::nullopt});
                continue;
            }
            try {
                answers.push_back(readMultiple(*id, attributes));
            } catch (const X11Error& error) {
                // A window that vanished meanwhile fails its own answer only.
                if (error.kind() != X11Error::Kind::windowGone) throw;
                answers.push_back({codeFor(error), std::nullopt});
            }
        }
        return {AXError::success, std::move(answers)};
    });
    if (read.value) return std::move(*read.value);
    // The whole call could not be made: every element answers why.
    return Answers(elements.size(), AXResult<AXObject>{read.error, std::nullopt});
}

AXResult<AXObject> X11AccessibilityBackend::copyParameterizedAttributeNames(
    const AXElementRef& element) {
    return guarded<AXResult<AXObject>>([&]() -> AXResult<AXObject> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        return {AXError::success, AXObject{AXObject::Array{}}};
    });
}

AXResult<AXObject> X11AccessibilityBackend::copyParameterizedAttributeValue(
    const AXElementRef& element, const std::string&, const AXObject&) {
    return guarded<AXResult<AXObject>>([&]() -> AXResult<AXObject> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        return {AXError::attributeUnsupported, std::nullopt};
    });
}

AXResult<AXObject> X11AccessibilityBackend::copyActionNames(const AXElementRef& element) {
    return guarded<AXResult<AXObject>>([&]() -> AXResult<AXObject> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        AXObject::Array names;
        for (const std::string& name : actionNames(id->kind)) names.emplace_back(name);
        return {AXError::success, AXObject{std::move(names)}};
    });
}

AXResult<AXObject> X11AccessibilityBackend::copyActionDescription(const AXElementRef& element,
                                                                  const std::string& action) {
    return guarded<AXResult<AXObject>>([&]() -> AXResult<AXObject> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        auto description = actionDescription(id->kind, action);
        if (!description) return {AXError::actionUnsupported, std::nullopt};
        return {AXError::success, AXObject{*description}};
    });
}

AXError X11AccessibilityBackend::performAction(const AXElementRef& element,
                                               const std::string& action) {
    return guarded<AXError>(
        [&]() -> AXError {
            auto id = decode(element);
            // A raise of a window of the application waiting to come forward does both.
            const bool tookOver = id && id->kind == ElementKind::window && action == "AXRaise" &&
                                  frontmost_ && exists(*id) && takesOverFrontmost(id->window());
            if (!tookOver) settleFrontmost();
            if (!id || !exists(*id)) return AXError::invalidUIElement;
            return act(*id, action);
        },
        Deferred::leftWaiting);
}

AXResult<pid_t> X11AccessibilityBackend::pid(const AXElementRef& element) {
    return guarded<AXResult<pid_t>>([&]() -> AXResult<pid_t> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        if (id->kind == ElementKind::systemWide) return {AXError::success, 0};
        if (id->kind == ElementKind::application) return {AXError::success, id->pid()};
        auto owner = applicationOf(id->window());
        if (!owner) return {AXError::failure, std::nullopt};
        return {AXError::success, *owner};
    });
}

AXResult<AXElementRef> X11AccessibilityBackend::copyElementAtPosition(const AXElementRef& element,
                                                                      float x, float y) {
    return guarded<AXResult<AXElementRef>>([&]() -> AXResult<AXElementRef> {
        auto id = decode(element);
        if (!id || !exists(*id)) return {AXError::invalidUIElement, std::nullopt};
        std::optional<pid_t> only;
        if (id->kind == ElementKind::application) only = id->pid();
        if (id->kind != ElementKind::systemWide && id->kind != ElementKind::application) {
            only = applicationOf(id->window());
            if (!only) return {AXError::noValue, std::nullopt};
        }
        const std::vector<xcb_window_t> stacking = stackedFrontToBack();
        std::vector<std::optional<pid_t>> owners = applicationsOf(stacking);
        // Topmost first; minimised windows, and those of desktops not shown, are not on
        // screen.
        for (std::size_t i = 0; i < stacking.size(); ++i) {
            if (only && owners[i] != only) continue;
            try {
                if (windows_.isMinimized(stacking[i]) || windows_.isOnOtherDesktop(stacking[i])) {
                    continue;
                }
                if (windows_.frame(stacking[i]).contains(x, y)) {
                    return {AXError::success, ref(ElementId::window(stacking[i]))};
                }
            } catch (const X11Error& error) {
                if (error.kind() != X11Error::Kind::windowGone) throw;
            }
        }
        return {AXError::noValue, std::nullopt};
    });
}

AXError X11AccessibilityBackend::setMessagingTimeout(const AXElementRef& element, float seconds) {
    return guarded<AXError>([&]() -> AXError {
        auto id = decode(element);
        if (!id || !exists(*id)) return AXError::invalidUIElement;
        if (std::isnan(seconds) || seconds < 0) return AXError::illegalArgument;
        // Nothing here waits for another client (the actions only ask the window manager), so
        // there is nothing for the timeout to bound.
        return AXError::success;
    });
}

AXResult<std::shared_ptr<AXObserver>> X11AccessibilityBackend::createObserver(
    pid_t pid, AXObserver::Callback callback) {
    return makeObserver(pid, std::move(callback), {});
}

AXResult<std::shared_ptr<AXObserver>> X11AccessibilityBackend::createObserverWithInfo(
    pid_t pid, AXObserver::InfoCallback callback) {
    return makeObserver(pid, {}, std::move(callback));
}

AXResult<std::shared_ptr<AXObserver>> X11AccessibilityBackend::makeObserver(
    pid_t pid, AXObserver::Callback callback, AXObserver::InfoCallback infoCallback) {
    using Result = AXResult<std::shared_ptr<AXObserver>>;
    return guarded<Result>([&]() -> Result {
        if (pid <= 0) return {AXError::illegalArgument, std::nullopt};
        if (!applicationRuns(pid)) return {AXError::invalidUIElement, std::nullopt};
        auto self = std::static_pointer_cast<X11AccessibilityBackend>(shared_from_this());
        // What observers that have gone registered goes now, once for each observer made
        // (an application chosen anew makes one), rather than with every registration.
        for (auto entry = registrations_.begin(); entry != registrations_.end();) {
            std::erase_if(entry->second, [](const Registration& r) { return r.observer.expired(); });
            entry = entry->second.empty() ? registrations_.erase(entry) : std::next(entry);
        }
        std::shared_ptr<AXObserver> observer =
            X11AXObserver::make(self, pid, std::move(callback), std::move(infoCallback));
        return {AXError::success, std::move(observer)};
    });
}

}  // namespace platform::x11ax
