/*
 * Builds the readable descriptions of coding errors, each made of a kind name, the context's debug
 * description and the coding path in dotted form.
 */
#include "platform/formats/CodingError.h"

namespace platform {

namespace {

std::string withPath(const std::string& head, const CodingErrorContext& context) {
    return head + ": " + context.debugDescription +
           " Coding path: " + describeCodingPath(context.codingPath) + ".";
}

}  // namespace

// Integer keys become [n] and string keys are joined by dots, so the path items, 2, name reads
// items[2].name; an empty path reads (top level).
std::string describeCodingPath(const CodingPath& path) {
    if (path.empty()) {
        return "(top level)";
    }
    std::string text;
    for (const CodingKey& key : path) {
        if (key.intValue) {
            text += "[" + std::to_string(*key.intValue) + "]";
        } else {
            if (!text.empty()) {
                text += ".";
            }
            text += key.stringValue;
        }
    }
    return text;
}

std::string EncodingError::description() const {
    return withPath("EncodingError.invalidValue", context_);
}

DecodingError DecodingError::typeMismatch(std::string type, CodingErrorContext context) {
    return DecodingError(Kind::typeMismatch, std::move(type), std::move(context));
}

DecodingError DecodingError::valueNotFound(std::string type, CodingErrorContext context) {
    return DecodingError(Kind::valueNotFound, std::move(type), std::move(context));
}

DecodingError DecodingError::keyNotFound(std::string key, CodingErrorContext context) {
    return DecodingError(Kind::keyNotFound, std::move(key), std::move(context));
}

DecodingError DecodingError::dataCorrupted(CodingErrorContext context) {
    // A corrupted-data error has no type or key, so its text is empty; keyNotFound keeps the key
    // in the field typeMismatch uses for its type.
    return DecodingError(Kind::dataCorrupted, std::string(), std::move(context));
}

std::string DecodingError::description() const {
    switch (kind_) {
        case Kind::typeMismatch: return withPath("DecodingError.typeMismatch", context_);
        case Kind::valueNotFound: return withPath("DecodingError.valueNotFound", context_);
        case Kind::keyNotFound: return withPath("DecodingError.keyNotFound", context_);
        case Kind::dataCorrupted: return withPath("DecodingError.dataCorrupted", context_);
    }
    // Reached only for a kind_ value outside the four named kinds.
    return withPath("DecodingError", context_);
}

}  // namespace platform
