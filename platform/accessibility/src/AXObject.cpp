#include "platform/accessibility/AXObject.h"

#include <sstream>

namespace platform {

namespace {

std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string boxed(const AXBoxedValue& box) {
    struct Visitor {
        std::string operator()(const AXBoxedValue::Illegal&) const { return "{illegal}"; }
        std::string operator()(const CGPoint& p) const {
            return "{x=" + number(p.x) + " y=" + number(p.y) + "}";
        }
        std::string operator()(const CGSize& s) const {
            return "{w=" + number(s.width) + " h=" + number(s.height) + "}";
        }
        std::string operator()(const CGRect& r) const {
            return "{x=" + number(r.origin.x) + " y=" + number(r.origin.y) +
                   " w=" + number(r.size.width) + " h=" + number(r.size.height) + "}";
        }
        std::string operator()(const CFRange& r) const {
            return "{location=" + std::to_string(r.location) +
                   " length=" + std::to_string(r.length) + "}";
        }
        std::string operator()(const AXError& e) const { return e.description(); }
    };
    return std::visit(Visitor{}, box.value);
}

}  // namespace

bool AXObject::isArrayOfStrings() const {
    const Array* array = getIf<Array>();
    if (!array) return false;
    for (const AXObject& item : *array) {
        if (!item.is<std::string>()) return false;
    }
    return true;
}

std::string AXObject::description() const {
    struct Visitor {
        std::string operator()(const Null&) const { return "null"; }
        std::string operator()(bool value) const { return value ? "true" : "false"; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(double value) const { return number(value); }
        std::string operator()(const std::string& value) const { return "\"" + value + "\""; }
        std::string operator()(const URL& value) const { return value.absoluteString; }
        std::string operator()(const Date& value) const {
            return "date(" + number(value.secondsSinceReferenceDate) + ")";
        }
        std::string operator()(const AXElementRef& value) const { return value.description(); }
        std::string operator()(const AXBoxedValue& value) const { return boxed(value); }
        std::string operator()(const Array& value) const {
            std::string text = "[";
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i) text += ", ";
                text += value[i].description();
            }
            return text + "]";
        }
        std::string operator()(const Dictionary& value) const {
            std::string text = "{";
            bool first = true;
            for (const auto& [key, item] : value) {
                if (!first) text += ", ";
                first = false;
                text += key + ": " + item.description();
            }
            return text + "}";
        }
    };
    return std::visit(Visitor{}, storage_);
}

}  // namespace platform
