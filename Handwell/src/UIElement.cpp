#include "Handwell/UIElement.h"

#include <cmath>

#include "platform/accessibility/Accessibility.h"

namespace handwell {

namespace {

using platform::AXObject;

// The codes that mean "nothing to read" rather than a failure.
bool isAbsent(const AXError& error) {
    return error == AXError::noValue || error == AXError::attributeUnsupported;
}

void raiseUnlessSuccess(const AXError& error) {
    if (!error.isSuccess()) throw error;
}

// The names of a name list: an array of texts, or nothing usable.
std::vector<std::string> namesOf(const platform::AXResult<AXObject>& answer) {
    if (isAbsent(answer.error)) return {};
    raiseUnlessSuccess(answer.error);
    std::vector<std::string> names;
    if (!answer.value || !answer.value->isArrayOfStrings()) return names;
    for (const AXObject& name : *answer.value->getIf<AXObject::Array>()) {
        names.push_back(*name.getIf<std::string>());
    }
    return names;
}

template <class Name>
std::vector<Name> typed(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

}  // namespace

UIElement::UIElement(platform::AXElementRef element,
                     std::shared_ptr<const platform::Workspace> workspace)
    : element_(std::move(element)), workspace_(std::move(workspace)) {}

std::vector<UIElement::Attribute> UIElement::attributes() const {
    return typed<Attribute>(attributesAsStrings());
}

std::vector<std::string> UIElement::attributesAsStrings() const {
    return namesOf(element_.backend()->copyAttributeNames(element_));
}

bool UIElement::attributeIsSupported(const Attribute& name) const {
    // Asking for no values at all lets only the answer code travel. A plain attribute
    // answers illegalArgument to an array read, which still means it is there.
    AXError error = element_.backend()->copyAttributeValues(element_, name.rawValue, 0, 0).error;
    if (error.isSuccess() || error == AXError::noValue || error == AXError::illegalArgument) {
        return true;
    }
    if (error == AXError::attributeUnsupported) return false;
    throw error;
}

bool UIElement::attributeIsSettable(const Attribute& name) const {
    auto answer = element_.backend()->isAttributeSettable(element_, name.rawValue);
    if (isAbsent(answer.error)) return false;
    raiseUnlessSuccess(answer.error);
    return answer.value.value_or(false);
}

std::optional<AXObject> UIElement::rawAttribute(const Attribute& name) const {
    auto answer = element_.backend()->copyAttributeValue(element_, name.rawValue);
    if (isAbsent(answer.error)) return std::nullopt;
    raiseUnlessSuccess(answer.error);
    return std::move(answer.value);
}

void UIElement::setAttribute(const Attribute& name, const Value& value) const {
    raiseUnlessSuccess(
        element_.backend()->setAttributeValue(element_, name.rawValue, packAXValue(value)));
}

AXObject::Array UIElement::fetchMultiAttrValues(const std::vector<Attribute>& names) const {
    std::vector<std::string> raw{};
    raw.reserve(names.size());
    for (const Attribute& name : names) raw.push_back(name.rawValue);
    auto answer = element_.backend()->copyMultipleAttributeValues(element_, raw);
    raiseUnlessSuccess(answer.error);
    if (!answer.value || !answer.value->is<AXObject::Array>()) return {};
    return *answer.value->getIf<AXObject::Array>();
}

std::vector<UIElement::AttributeValues> UIElement::readAttributes(
    const std::vector<const UIElement*>& elements, const std::vector<Attribute>& names) {
    std::vector<std::string> raw{};
    raw.reserve(names.size());
    for (const Attribute& name : names) raw.push_back(name.rawValue);
    std::vector<AttributeValues> read(elements.size());
    // Each desktop is asked once, for all of its elements.
    std::map<platform::Accessibility*, std::pair<std::shared_ptr<platform::Accessibility>,
                                                 std::vector<std::size_t>>>
        byDesktop;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]) {
            read[i].error = AXError::invalidUIElement;
            continue;
        }
        std::shared_ptr<platform::Accessibility> desktop = elements[i]->element_.backend();
        auto& [held, indices] = byDesktop[desktop.get()];
        held = std::move(desktop);
        indices.push_back(i);
    }
    for (auto& [key, entry] : byDesktop) {
        auto& [desktop, indices] = entry;
        std::vector<platform::AXElementRef> refs;
        refs.reserve(indices.size());
        for (std::size_t i : indices) refs.push_back(elements[i]->element_);
        std::vector<platform::AXResult<AXObject>> answers =
            desktop->copyMultipleAttributeValuesOfElements(refs, raw);
        for (std::size_t k = 0; k < indices.size(); ++k) {
            AttributeValues& values = read[indices[k]];
            const AXObject::Array* items = nullptr;
            if (k < answers.size() && answers[k].error.isSuccess() && answers[k].value) {
                items = answers[k].value->getIf<AXObject::Array>();
            }
            if (!items) {
                values.error = k < answers.size() && !answers[k].error.isSuccess()
                                   ? answers[k].error
                                   : AXError{AXError::failure};
                continue;
            }
            for (std::size_t n = 0; n < names.size() && n < items->size(); ++n) {
                const AXObject& item = (*items)[n];
                if (item.is<AXObject::Null>()) continue;
                // A code in place of a value is that attribute's own failure: nothing to read.
                if (const auto* box = item.getIf<platform::AXBoxedValue>();
                    box && std::holds_alternative<AXError>(box->value)) {
                    continue;
                }
                values.values_.emplace_back(names[n], elements[indices[k]]->unpackAXValue(item));
            }
        }
    }
    return read;
}

template <class Key>
std::map<Key, Value> UIElement::packMultiAttrValues(const std::vector<Key>& names,
                                                    const AXObject::Array& values) const {
    std::map<Key, Value> result;
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        const AXObject& value = values[i];
        if (value.is<AXObject::Null>()) continue;
        if (const auto* box = value.getIf<platform::AXBoxedValue>()) {
            if (const auto* error = std::get_if<AXError>(&box->value)) {
                if (isAbsent(*error)) continue;
                throw *error;
            }
        }
        result.insert_or_assign(names[i], unpackAXValue(value));
    }
    return result;
}

std::map<UIElement::Attribute, Value> UIElement::getMultipleAttributes(
    const std::vector<Attribute>& names) const {
    return packMultiAttrValues(names, fetchMultiAttrValues(names));
}

std::map<std::string, Value> UIElement::getMultipleAttributes(
    const std::vector<std::string>& names) const {
    return packMultiAttrValues(names, fetchMultiAttrValues(typed<Attribute>(names)));
}

std::optional<AXObject::Array> UIElement::rawValuesForAttribute(const Attribute& name,
                                                                std::int64_t startIndex,
                                                                std::int64_t maxCount) const {
    auto answer =
        element_.backend()->copyAttributeValues(element_, name.rawValue, startIndex, maxCount);
    if (isAbsent(answer.error)) return std::nullopt;
    raiseUnlessSuccess(answer.error);
    if (!answer.value) return std::nullopt;
    const auto* array = answer.value->getIf<AXObject::Array>();
    if (!array) throw AXError{AXError::illegalArgument};
    return *array;
}

std::optional<std::int64_t> UIElement::valueCountForAttribute(const Attribute& name) const {
    auto answer = element_.backend()->attributeValueCount(element_, name.rawValue);
    if (answer.error == AXError::attributeUnsupported || answer.error == AXError::illegalArgument) {
        return std::nullopt;
    }
    raiseUnlessSuccess(answer.error);
    return answer.value;
}

std::vector<UIElement::Attribute> UIElement::parameterizedAttributes() const {
    return typed<Attribute>(parameterizedAttributesAsStrings());
}

std::vector<std::string> UIElement::parameterizedAttributesAsStrings() const {
    return namesOf(element_.backend()->copyParameterizedAttributeNames(element_));
}

std::optional<AXObject> UIElement::rawParameterizedAttribute(const Attribute& name,
                                                             const Value& parameter) const {
    auto answer = element_.backend()->copyParameterizedAttributeValue(element_, name.rawValue,
                                                                      packAXValue(parameter));
    if (isAbsent(answer.error)) return std::nullopt;
    raiseUnlessSuccess(answer.error);
    return std::move(answer.value);
}

std::vector<UIElement::Action> UIElement::actions() const {
    return typed<Action>(actionsAsStrings());
}

std::vector<std::string> UIElement::actionsAsStrings() const {
    return namesOf(element_.backend()->copyActionNames(element_));
}

std::optional<std::string> UIElement::actionDescription(const Action& action) const {
    auto answer = element_.backend()->copyActionDescription(element_, action.rawValue);
    if (isAbsent(answer.error)) return std::nullopt;
    raiseUnlessSuccess(answer.error);
    if (!answer.value || !answer.value->is<std::string>()) return std::nullopt;
    return *answer.value->getIf<std::string>();
}

void UIElement::performAction(const Action& action) const {
    raiseUnlessSuccess(element_.backend()->performAction(element_, action.rawValue));
}

pid_t UIElement::pid() const {
    auto answer = element_.backend()->pid(element_);
    raiseUnlessSuccess(answer.error);
    if (!answer.value) throw AXError{AXError::failure};
    return *answer.value;
}

void UIElement::setMessagingTimeout(float seconds) {
    messagingTimeout_ = seconds;
    applyMessagingTimeout();
}

void UIElement::applyMessagingTimeout() {
    if (std::isnan(messagingTimeout_) || messagingTimeout_ < 0) messagingTimeout_ = 0;
    AXError error = element_.backend()->setMessagingTimeout(element_, messagingTimeout_);
    if (error.isSuccess() || error == AXError::invalidUIElement) return;
    throw error;
}

std::shared_ptr<UIElement> UIElement::elementAtPosition(float x, float y) const {
    auto answer = element_.backend()->copyElementAtPosition(element_, x, y);
    if (answer.error == AXError::noValue) return nullptr;
    raiseUnlessSuccess(answer.error);
    if (!answer.value) return nullptr;
    return std::make_shared<UIElement>(*answer.value, workspace_);
}

std::optional<UIElement::Role> UIElement::role() const {
    std::optional<std::string> role = attribute<std::string>(Attribute::role);
    if (!role) return std::nullopt;
    return Role{std::move(*role)};
}

std::optional<UIElement::Role::Subrole> UIElement::subrole() const {
    std::optional<std::string> subrole = attribute<std::string>(Attribute::subrole);
    if (!subrole) return std::nullopt;
    return Role::Subrole{std::move(*subrole)};
}

}  // namespace handwell
