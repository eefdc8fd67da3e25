#pragma once

#include <any>
#include <exception>
#include <string>

#include "platform/formats/PropertyListDecoder.h"
#include "platform/formats/PropertyListEncoder.h"
#include "platform/formats/ValueTransformer.h"

namespace corvalo {

namespace detail {
// The coders of every CodableTransformer, made once and distinct from the preferences store's.
const platform::PropertyListEncoder& transformerEncoder();
const platform::PropertyListDecoder& transformerDecoder();
void printTransformerError(const std::exception_ptr& error);
}  // namespace detail

// A value transformer between any codable T and binary property-list data, for frameworks that
// keep transformable attributes. Forward: a T (held in the std::any) becomes platform::Data;
// reverse: platform::Data becomes a T. Anything else, or nil (an empty std::any), gives nil
// silently; a coder failure prints "Error transforming data: <error>" and gives nil. It
// registers itself under no name.
template <platform::Codable T>
class CodableTransformer : public platform::ValueTransformer {
public:
    std::any transformedValue(const std::any& value) const override {
        const T* typed = std::any_cast<T>(&value);
        if (typed == nullptr) {
            return {};
        }
        try {
            return detail::transformerEncoder().encode(*typed);
        } catch (...) {
            detail::printTransformerError(std::current_exception());
            return {};
        }
    }

    std::any reverseTransformedValue(const std::any& value) const override {
        const platform::Data* data = std::any_cast<platform::Data>(&value);
        if (data == nullptr) {
            return {};
        }
        try {
            return detail::transformerDecoder().template decode<T>(*data);
        } catch (...) {
            detail::printTransformerError(std::current_exception());
            return {};
        }
    }
};

}  // namespace corvalo
