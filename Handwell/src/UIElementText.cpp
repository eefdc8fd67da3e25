#include <optional>
#include <string>

#include "Handwell/UIElement.h"

namespace handwell {

std::string UIElement::description() const {
    std::optional<pid_t> processIdentifier;
    try {
        processIdentifier = pid();
    } catch (const AXError&) {
    }

    std::string role;
    try {
        role = attribute<std::string>(Attribute::role).value_or("UIElementNoRole");
    } catch (const AXError& error) {
        role = error == AXError::invalidUIElement ? "InvalidUIElement" : "UnknownUIElement";
    }

    std::string name;
    if (role == Role::application.rawValue) {
        if (processIdentifier && workspace_) {
            if (auto running = workspace_->runningApplication(*processIdentifier)) {
                name = running->bundleIdentifier().value_or("");
            }
        }
    } else if (role == Role::window.rawValue) {
        try {
            name = attribute<std::string>(Attribute::title).value_or("");
        } catch (const AXError&) {
        }
    } else {
        name = element_.description();
    }

    std::string pidText = processIdentifier ? std::to_string(*processIdentifier) : "??";
    return "<" + role + " \"" + name + "\" (pid=" + pidText + ")>";
}

std::string UIElement::inspect() const {
    try {
        std::map<Attribute, Value> values = getMultipleAttributes(attributes());
        std::string text = "[";
        bool first = true;
        for (const auto& [name, value] : values) {
            if (!first) text += ", ";
            first = false;
            text += name.rawValue + ": " + describeValue(value);
        }
        return text + "]";
    } catch (const AXError&) {
        return "InvalidUIElement";
    }
}

}  // namespace handwell
