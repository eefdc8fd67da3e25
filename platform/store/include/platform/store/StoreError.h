#pragma once

#include <cstdint>
#include <string>

#include "platform/values/Error.h"

namespace platform {

// What went wrong in the object store. The codes follow the platform's persistence error numbers
// so that code inspecting errors generically can tell the kinds apart. Messages name entities,
// attributes, object IDs and file paths, never stored values.
class StoreError : public Error {
public:
    enum Code : std::int64_t {
        objectNotFound = 133000,        // the object's row does not exist (any more)
        mergeConflict = 133020,         // optimistic locking conflict under the error policy
        validationMissingValue = 1570,  // a required attribute is empty
        validationWrongType = 1550,     // a value of the wrong type or out of range
        invalidModel = 134000,          // an entity or attribute name that is not allowed
        incompatibleModel = 134100,     // the store was written by a different model
        storeOpenFailed = 134080,       // the file cannot be opened as a store
        storeSaveFailed = 134030,       // the save did not reach the file
        storeReadOnly = 134031,         // a write to a store opened read-only
        storeLocked = 134032,           // another writer holds the file
        invalidOption = 134081,         // an option or pragma that is not accepted
        unknownEntity = 134091,         // no entity of that name in the model or its stores
        noStore = 134092,               // no store holds the entity
        fetchFailed = 134093,           // reading rows failed
    };

    StoreError(Code code, std::string message) : code_(code), message_(std::move(message)) {}

    std::string description() const override { return message_; }
    std::optional<std::string> errorDescription() const override { return message_; }
    std::string domain() const override { return "NSCocoaErrorDomain"; }
    std::int64_t code() const override { return code_; }

private:
    Code code_;
    std::string message_;
};

}  // namespace platform
