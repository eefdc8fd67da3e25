#include <algorithm>
#include <stdexcept>

#include "platform/accessibility/fake/FakeAccessibility.h"

// What tests use to build and inspect the fake desktop.
namespace platform {

std::uint64_t FakeAccessibility::newElement(pid_t pid) {
    std::uint64_t id = nextId_++;
    elements_[id].pid = pid;
    return id;
}

std::uint64_t FakeAccessibility::applicationElementId(pid_t pid) {
    auto it = applications_.find(pid);
    if (it != applications_.end()) return it->second;
    std::uint64_t id = newElement(pid);
    applications_[pid] = id;
    return id;
}

AXElementRef FakeAccessibility::addApplication(pid_t pid) {
    std::lock_guard lock{mutex_};
    std::uint64_t id = applicationElementId(pid);
    running_.insert(pid);
    AXElementRef ref = makeElementRef(id);
    Element& app = elements_[id];
    if (!findAttribute(app, "AXRole")) {
        setAttribute(ref, "AXRole", AXObject{"AXApplication"});
        setAttribute(ref, "AXWindows", AXObject{AXObject::Array{}});
        setAttribute(ref, "AXFrontmost", AXObject{false}, true);
    }
    return ref;
}

void FakeAccessibility::terminate(pid_t pid) {
    std::lock_guard lock{mutex_};
    running_.erase(pid);
}

bool FakeAccessibility::isRunning(pid_t pid) const {
    std::lock_guard lock{mutex_};
    return running_.count(pid) > 0;
}

AXElementRef FakeAccessibility::addWindow(pid_t pid, const std::string& title) {
    std::lock_guard lock{mutex_};
    AXElementRef app = makeElementRef(applicationElementId(pid));
    AXElementRef window = makeElementRef(newElement(pid));
    setAttribute(window, "AXRole", AXObject{"AXWindow"});
    setAttribute(window, "AXSubrole", AXObject{"AXStandardWindow"});
    setAttribute(window, "AXTitle", AXObject{title});
    setAttribute(window, "AXMain", AXObject{false});
    setAttribute(window, "AXMinimized", AXObject{false}, true);
    setAttribute(window, "AXFullScreen", AXObject{false}, true);
    setAttribute(window, "AXParent", AXObject{app});
    addAction(window, "AXRaise", "raise", [this, window] { return raise(window); });
    Element& appElement = element(app);
    Attribute* windows = findAttribute(appElement, "AXWindows");
    if (!windows) {
        setAttribute(app, "AXWindows", AXObject{AXObject::Array{}});
        windows = findAttribute(appElement, "AXWindows");
    }
    AXObject::Array list;
    if (windows->value && windows->value->is<AXObject::Array>()) {
        list = *windows->value->getIf<AXObject::Array>();
    }
    list.emplace_back(window);
    windows->value = AXObject{std::move(list)};
    return window;
}

AXElementRef FakeAccessibility::addElement(pid_t pid) {
    std::lock_guard lock{mutex_};
    return makeElementRef(newElement(pid));
}

void FakeAccessibility::destroyElement(const AXElementRef& ref) {
    std::lock_guard lock{mutex_};
    Element& dying = element(ref);
    dying.destroyed = true;
    // What belongs to the element, such as a window's buttons, goes with it.
    for (auto& [id, other] : elements_) {
        Attribute* parent = findAttribute(other, "AXParent");
        if (!other.destroyed && parent && parent->value == AXObject{ref}) {
            destroyElement(makeElementRef(id));
        }
    }
    auto app = applications_.find(dying.pid);
    if (app == applications_.end()) return;
    Attribute* windows = findAttribute(elements_[app->second], "AXWindows");
    if (!windows || !windows->value || !windows->value->is<AXObject::Array>()) return;
    AXObject::Array list = *windows->value->getIf<AXObject::Array>();
    std::erase(list, AXObject{ref});
    windows->value = AXObject{std::move(list)};
}

FakeAccessibility::Element& FakeAccessibility::element(const AXElementRef& ref) {
    auto it = elements_.find(ref.id());
    if (it == elements_.end()) throw std::invalid_argument("not an element of this fake");
    return it->second;
}

const FakeAccessibility::Element& FakeAccessibility::element(const AXElementRef& ref) const {
    auto it = elements_.find(ref.id());
    if (it == elements_.end()) throw std::invalid_argument("not an element of this fake");
    return it->second;
}

FakeAccessibility::Attribute* FakeAccessibility::findAttribute(Element& element,
                                                               const std::string& name) {
    for (auto& [key, attribute] : element.attributes) {
        if (key == name) return &attribute;
    }
    return nullptr;
}

void FakeAccessibility::setAttribute(const AXElementRef& ref, const std::string& name,
                                     std::optional<AXObject> value, bool settable) {
    std::lock_guard lock{mutex_};
    Element& target = element(ref);
    if (Attribute* attribute = findAttribute(target, name)) {
        *attribute = {std::move(value), settable};
    } else {
        target.attributes.emplace_back(name, Attribute{std::move(value), settable});
    }
}

void FakeAccessibility::removeAttribute(const AXElementRef& ref, const std::string& name) {
    std::lock_guard lock{mutex_};
    std::erase_if(element(ref).attributes, [&](const auto& entry) { return entry.first == name; });
}

std::optional<AXObject> FakeAccessibility::attributeValue(const AXElementRef& ref,
                                                          const std::string& name) const {
    std::lock_guard lock{mutex_};
    for (const auto& [key, attribute] : element(ref).attributes) {
        if (key == name) return attribute.value;
    }
    return std::nullopt;
}

void FakeAccessibility::setParameterizedAttribute(const AXElementRef& ref, const std::string& name,
                                                  ParameterizedHandler handler) {
    std::lock_guard lock{mutex_};
    auto& entries = element(ref).parameterized;
    std::erase_if(entries, [&](const auto& entry) { return entry.first == name; });
    entries.emplace_back(name, std::move(handler));
}

void FakeAccessibility::addAction(const AXElementRef& ref, const std::string& name,
                                  const std::string& description, ActionHandler handler) {
    std::lock_guard lock{mutex_};
    auto& entries = element(ref).actions;
    std::erase_if(entries, [&](const auto& entry) { return entry.first == name; });
    entries.emplace_back(name, Action{description, std::move(handler)});
}

void FakeAccessibility::setSupportedNotifications(const AXElementRef& ref,
                                                  std::set<std::string> names) {
    std::lock_guard lock{mutex_};
    element(ref).notifications = std::move(names);
}

float FakeAccessibility::messagingTimeout(const AXElementRef& ref) const {
    std::lock_guard lock{mutex_};
    return element(ref).messagingTimeout;
}

void FakeAccessibility::injectResult(FakeAXOperation operation, AXError error,
                                     std::optional<AXObject> value,
                                     std::optional<AXElementRef> element,
                                     std::optional<std::string> name) {
    std::lock_guard lock{mutex_};
    std::optional<std::uint64_t> id;
    if (element) id = element->id();
    injections_.push_back({operation, error, std::move(value), id, std::move(name)});
}

void FakeAccessibility::injectError(FakeAXOperation operation, AXError error,
                                    std::optional<AXElementRef> element,
                                    std::optional<std::string> name) {
    injectResult(operation, error, std::nullopt, std::move(element), std::move(name));
}

void FakeAccessibility::clearInjections() {
    std::lock_guard lock{mutex_};
    injections_.clear();
}

void FakeAccessibility::setTrusted(bool trusted) {
    std::lock_guard lock{mutex_};
    trusted_ = trusted;
}

int FakeAccessibility::promptCount() const {
    std::lock_guard lock{mutex_};
    return prompts_;
}

std::vector<FakeAXCall> FakeAccessibility::calls() const {
    std::lock_guard lock{mutex_};
    return calls_;
}

std::size_t FakeAccessibility::callCount(FakeAXOperation operation) const {
    std::lock_guard lock{mutex_};
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(),
                      [&](const FakeAXCall& c) { return c.operation == operation; }));
}

void FakeAccessibility::clearCalls() {
    std::lock_guard lock{mutex_};
    calls_.clear();
}

}  // namespace platform
