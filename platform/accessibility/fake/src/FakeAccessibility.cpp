#include "platform/accessibility/fake/FakeAccessibility.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "FakeAXObserver.h"

namespace platform {

namespace {

AXObject namesOf(const auto& entries) {
    AXObject::Array names;
    for (const auto& entry : entries) names.emplace_back(entry.first);
    return names;
}

}  // namespace

std::shared_ptr<FakeAccessibility> FakeAccessibility::make() {
    std::shared_ptr<FakeAccessibility> fake{new FakeAccessibility};
    std::weak_ptr<FakeAccessibility> weak = fake;
    fake->frontmost_ = std::make_unique<DeferredFrontmost>([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock{self->mutex_};
            self->settleFrontmost();
        }
    });
    return fake;
}

FakeAccessibility::~FakeAccessibility() = default;

// --- rules shared by the operations ------------------------------------------------------

bool FakeAccessibility::isAlive(const Element& element) const {
    return !element.destroyed && (element.pid == 0 || running_.count(element.pid) > 0);
}

const FakeAccessibility::Injection* FakeAccessibility::findInjection(
    FakeAXOperation operation, std::optional<std::uint64_t> element,
    const std::string* name) const {
    for (auto it = injections_.rbegin(); it != injections_.rend(); ++it) {
        if (it->operation != operation) continue;
        if (it->element && it->element != element) continue;
        if (it->name && (!name || *it->name != *name)) continue;
        return &*it;
    }
    return nullptr;
}

void FakeAccessibility::log(FakeAXOperation operation, std::optional<std::uint64_t> element,
                            std::string name) {
    calls_.push_back({operation, element, std::move(name)});
}

std::optional<AXResult<AXObject>> FakeAccessibility::gate(FakeAXOperation operation,
                                                          const AXElementRef& ref,
                                                          const std::string& name) {
    log(operation, ref.id(), name);
    settleFrontmost();
    if (const Injection* injection = findInjection(operation, ref.id(), &name)) {
        return AXResult<AXObject>{injection->error, injection->value};
    }
    auto it = elements_.find(ref.id());
    if (it == elements_.end() || !isAlive(it->second)) {
        return AXResult<AXObject>{AXError::invalidUIElement, std::nullopt};
    }
    return std::nullopt;
}

// --- the interface -------------------------------------------------------------------------

bool FakeAccessibility::isProcessTrusted(const AXObject::Dictionary& options) {
    std::lock_guard lock{mutex_};
    log(FakeAXOperation::isProcessTrusted, std::nullopt);
    auto prompt = options.find(trustedCheckOptionPrompt);
    if (!trusted_ && prompt != options.end() && prompt->second == AXObject{true}) ++prompts_;
    return trusted_;
}

AXElementRef FakeAccessibility::systemWideElement() {
    std::lock_guard lock{mutex_};
    log(FakeAXOperation::systemWideElement, std::nullopt);
    if (!systemWide_) {
        systemWide_ = newElement(0);
        setAttribute(makeElementRef(*systemWide_), "AXRole", AXObject{"AXSystemWide"});
    }
    return makeElementRef(*systemWide_);
}

AXElementRef FakeAccessibility::applicationElement(pid_t pid) {
    std::lock_guard lock{mutex_};
    log(FakeAXOperation::applicationElement, std::nullopt);
    return makeElementRef(applicationElementId(pid));
}

std::string FakeAccessibility::describeElement(const AXElementRef& ref) {
    std::lock_guard lock{mutex_};
    auto it = elements_.find(ref.id());
    std::string pid = it == elements_.end() ? "?" : std::to_string(it->second.pid);
    return "<FakeAXElement " + std::to_string(ref.id()) + " pid " + pid + ">";
}

AXResult<AXObject> FakeAccessibility::copyAttributeNames(const AXElementRef& ref) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyAttributeNames, ref)) return *answer;
    return {AXError::success, namesOf(element(ref).attributes)};
}

AXResult<AXObject> FakeAccessibility::copyAttributeValue(const AXElementRef& ref,
                                                         const std::string& name) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyAttributeValue, ref, name)) return *answer;
    Attribute* attribute = findAttribute(element(ref), name);
    if (!attribute) return {AXError::attributeUnsupported, std::nullopt};
    if (!attribute->value) return {AXError::noValue, std::nullopt};
    return {AXError::success, attribute->value};
}

AXResult<AXObject> FakeAccessibility::copyAttributeValues(const AXElementRef& ref,
                                                          const std::string& name,
                                                          std::int64_t index,
                                                          std::int64_t maxCount) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyAttributeValues, ref, name)) return *answer;
    Attribute* attribute = findAttribute(element(ref), name);
    if (!attribute) return {AXError::attributeUnsupported, std::nullopt};
    if (!attribute->value) return {AXError::noValue, std::nullopt};
    const auto* array = attribute->value->getIf<AXObject::Array>();
    if (!array || index < 0 || maxCount < 0) return {AXError::illegalArgument, std::nullopt};
    auto size = static_cast<std::int64_t>(array->size());
    std::int64_t begin = std::min(index, size);
    std::int64_t end = std::min(size, begin + std::min(maxCount, size - begin));
    return {AXError::success,
            AXObject{AXObject::Array(array->begin() + begin, array->begin() + end)}};
}

AXResult<std::int64_t> FakeAccessibility::attributeValueCount(const AXElementRef& ref,
                                                              const std::string& name) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::attributeValueCount, ref, name)) {
        return {answer->error, std::nullopt};
    }
    Attribute* attribute = findAttribute(element(ref), name);
    if (!attribute) return {AXError::attributeUnsupported, std::nullopt};
    if (!attribute->value) return {AXError::noValue, std::nullopt};
    const auto* array = attribute->value->getIf<AXObject::Array>();
    if (!array) return {AXError::illegalArgument, std::nullopt};
    return {AXError::success, static_cast<std::int64_t>(array->size())};
}

AXResult<bool> FakeAccessibility::isAttributeSettable(const AXElementRef& ref,
                                                      const std::string& name) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::isAttributeSettable, ref, name)) {
        return {answer->error, std::nullopt};
    }
    Attribute* attribute = findAttribute(element(ref), name);
    if (!attribute) return {AXError::attributeUnsupported, std::nullopt};
    return {AXError::success, attribute->settable};
}

AXError FakeAccessibility::setAttributeValue(const AXElementRef& ref, const std::string& name,
                                             const AXObject& value) {
    {
        std::lock_guard lock{mutex_};
        if (auto answer = gate(FakeAXOperation::setAttributeValue, ref, name)) {
            return answer->error;
        }
        Attribute* attribute = findAttribute(element(ref), name);
        if (!attribute || !attribute->settable) return AXError::attributeUnsupported;
        const bool isFlag = attribute->value && attribute->value->is<bool>();
        if (isFlag && !value.is<bool>()) return AXError::illegalArgument;
        const bool isApplication =
            applications_.count(element(ref).pid) && applications_[element(ref).pid] == ref.id();
        if (!isFlag || (name != "AXMinimized" && (name != "AXFrontmost" || !isApplication))) {
            attribute->value = value;
            return AXError::success;
        }
    }
    // The rules below post notifications, which must happen without the lock.
    if (name == "AXMinimized") return setMinimized(ref, *value.getIf<bool>());
    // Nothing sends an application to the back; asking for it changes nothing.
    return *value.getIf<bool>() ? bringForward(ref) : AXError{AXError::success};
}

AXResult<AXObject> FakeAccessibility::copyMultipleAttributeValues(
    const AXElementRef& ref, const std::vector<std::string>& names) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyMultipleAttributeValues, ref)) return *answer;
    Element& target = element(ref);
    AXObject::Array values;
    for (const std::string& name : names) {
        if (const Injection* injection =
                findInjection(FakeAXOperation::copyMultipleAttributeValues, ref.id(), &name);
            injection && injection->name) {
            values.emplace_back(injection->error);
        } else if (Attribute* attribute = findAttribute(target, name); !attribute) {
            values.emplace_back(AXError{AXError::attributeUnsupported});
        } else if (!attribute->value) {
            values.emplace_back(AXObject::Null{});
        } else {
            values.push_back(*attribute->value);
        }
    }
    return {AXError::success, AXObject{std::move(values)}};
}

AXResult<AXObject> FakeAccessibility::copyParameterizedAttributeNames(const AXElementRef& ref) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyParameterizedAttributeNames, ref)) return *answer;
    return {AXError::success, namesOf(element(ref).parameterized)};
}

AXResult<AXObject> FakeAccessibility::copyParameterizedAttributeValue(const AXElementRef& ref,
                                                                      const std::string& name,
                                                                      const AXObject& parameter) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyParameterizedAttributeValue, ref, name)) {
        return *answer;
    }
    for (const auto& [key, handler] : element(ref).parameterized) {
        if (key == name) return handler(parameter);
    }
    return {AXError::attributeUnsupported, std::nullopt};
}

AXResult<AXObject> FakeAccessibility::copyActionNames(const AXElementRef& ref) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyActionNames, ref)) return *answer;
    return {AXError::success, namesOf(element(ref).actions)};
}

AXResult<AXObject> FakeAccessibility::copyActionDescription(const AXElementRef& ref,
                                                            const std::string& name) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyActionDescription, ref, name)) return *answer;
    for (const auto& [key, action] : element(ref).actions) {
        if (key == name) return {AXError::success, AXObject{action.description}};
    }
    return {AXError::actionUnsupported, std::nullopt};
}

AXError FakeAccessibility::performAction(const AXElementRef& ref, const std::string& name) {
    ActionHandler handler;
    {
        std::lock_guard lock{mutex_};
        // A raise of a window of the application waiting to come forward is its activation.
        if (auto it = elements_.find(ref.id()); name == "AXRaise" && it != elements_.end() &&
                                                isAlive(it->second) &&
                                                !findInjection(FakeAXOperation::performAction,
                                                               ref.id(), &name)) {
            frontmost_->takeOver(it->second.pid);
        }
        if (auto answer = gate(FakeAXOperation::performAction, ref, name)) return answer->error;
        const auto& actions = element(ref).actions;
        auto it = std::find_if(actions.begin(), actions.end(),
                               [&](const auto& entry) { return entry.first == name; });
        if (it == actions.end()) return AXError::actionUnsupported;
        handler = it->second.handler;
    }
    return handler ? handler() : AXError{AXError::success};
}

AXResult<pid_t> FakeAccessibility::pid(const AXElementRef& ref) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::pid, ref)) return {answer->error, std::nullopt};
    return {AXError::success, element(ref).pid};
}

AXResult<AXElementRef> FakeAccessibility::copyElementAtPosition(const AXElementRef& ref, float x,
                                                                float y) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::copyElementAtPosition, ref)) {
        return {answer->error, std::nullopt};
    }
    const Element& origin = element(ref);
    bool everywhere = systemWide_ && ref.id() == *systemWide_;
    std::optional<std::uint64_t> hit;
    for (auto& [id, candidate] : elements_) {
        if (id == ref.id() || (systemWide_ && id == *systemWide_) || !isAlive(candidate)) continue;
        if (!everywhere && candidate.pid != origin.pid) continue;
        if (applications_.count(candidate.pid) && applications_[candidate.pid] == id) continue;
        Attribute* position = findAttribute(candidate, "AXPosition");
        Attribute* size = findAttribute(candidate, "AXSize");
        if (!position || !size || !position->value || !size->value) continue;
        const auto* p = position->value->getIf<AXBoxedValue>();
        const auto* s = size->value->getIf<AXBoxedValue>();
        if (!p || !s) continue;
        const auto* point = std::get_if<CGPoint>(&p->value);
        const auto* extent = std::get_if<CGSize>(&s->value);
        if (!point || !extent) continue;
        if (x >= point->x && x < point->x + extent->width && y >= point->y &&
            y < point->y + extent->height) {
            hit = id;  // later elements lie on top
        }
    }
    if (!hit) return {AXError::noValue, std::nullopt};
    return {AXError::success, makeElementRef(*hit)};
}

AXError FakeAccessibility::setMessagingTimeout(const AXElementRef& ref, float seconds) {
    std::lock_guard lock{mutex_};
    if (auto answer = gate(FakeAXOperation::setMessagingTimeout, ref)) return answer->error;
    if (std::isnan(seconds) || seconds < 0) return AXError::illegalArgument;
    element(ref).messagingTimeout = seconds;
    return AXError::success;
}

}  // namespace platform
