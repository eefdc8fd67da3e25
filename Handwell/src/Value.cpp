#include "Handwell/Value.h"

#include <sstream>
#include <type_traits>

#include "Handwell/UIElement.h"

namespace handwell {

namespace {

std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

platform::AXObject packAXValue(const Value& value) {
    return std::visit(
        [](const auto& held) -> platform::AXObject {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::shared_ptr<UIElement>>) {
                if (!held) return platform::AXObject::Null{};
                return held->element();
            } else {
                return held;
            }
        },
        value);
}

std::string describeValue(const Value& value) {
    struct Visitor {
        std::string operator()(const std::shared_ptr<UIElement>& element) const {
            return element ? element->description() : "null";
        }
        std::string operator()(const platform::CGPoint& p) const {
            return "(" + number(p.x) + ", " + number(p.y) + ")";
        }
        std::string operator()(const platform::CGSize& s) const {
            return "(" + number(s.width) + " x " + number(s.height) + ")";
        }
        std::string operator()(const platform::CGRect& r) const {
            return "(" + number(r.origin.x) + ", " + number(r.origin.y) + ", " +
                   number(r.size.width) + " x " + number(r.size.height) + ")";
        }
        std::string operator()(const platform::CFRange& r) const {
            return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}";
        }
        std::string operator()(const platform::AXError& e) const { return e.description(); }
        std::string operator()(const platform::AXObject& o) const { return o.description(); }
    };
    return std::visit(Visitor{}, value);
}

Value UIElement::unpackAXValue(const platform::AXObject& object) const {
    if (const auto* ref = object.getIf<platform::AXElementRef>()) {
        return std::make_shared<UIElement>(*ref, workspace_);
    }
    if (const auto* box = object.getIf<platform::AXBoxedValue>()) {
        return std::visit(
            [&](const auto& boxed) -> Value {
                using Boxed = std::decay_t<decltype(boxed)>;
                if constexpr (std::is_same_v<Boxed, platform::AXBoxedValue::Illegal>) {
                    return object;
                } else {
                    return boxed;
                }
            },
            box->value);
    }
    return object;
}

}  // namespace handwell
