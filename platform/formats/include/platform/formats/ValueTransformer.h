#pragma once

#include <any>

namespace platform {

// Turns values into other values and, when allowed, back: the hook through which frameworks that
// store attributes (such as an object store) keep values of types they do not know. An empty
// std::any stands for nil. The base transformation hands the value back unchanged.
class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;

    virtual bool allowsReverseTransformation() const { return true; }
    virtual std::any transformedValue(const std::any& value) const { return value; }
    virtual std::any reverseTransformedValue(const std::any& value) const {
        return allowsReverseTransformation() ? transformedValue(value) : std::any();
    }
};

}  // namespace platform
