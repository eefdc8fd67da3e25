#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

namespace platform {

// The index of the attribute in the entity; StoreError unknownEntity naming the entity (and the
// attribute, when its name is a plain identifier) otherwise.
std::size_t attributeIndex(const EntityDescription& entity, std::string_view attribute);

// The order of a fetch's results: the request's sort descriptors, then stored objects by primary
// key, then new objects in the order they were inserted (their temporary numbers grow). A total
// order over the distinct objects of a context, so a sorted result can be searched and kept in
// order one object at a time, and comes out the same as sorting it afresh.
class FetchOrder {
public:
    // Throws StoreError unknownEntity for a sort key the entity lacks.
    FetchOrder(const EntityDescription& entity, const FetchRequest& request);

    // Whether the sort descriptors order anything (else the order is that of the keys alone).
    bool sorts() const { return !keys_.empty(); }

    bool operator()(const ManagedObject& a, const ManagedObject& b) const;
    // The value of the attribute at that index of the object's entity.
    static const AttributeValue& valueAt(const ManagedObject& object, std::size_t index) {
        return object.values_[index];
    }
    bool operator()(const std::shared_ptr<ManagedObject>& a,
                    const std::shared_ptr<ManagedObject>& b) const {
        return (*this)(*a, *b);
    }

private:
    std::vector<std::pair<std::size_t, bool>> keys_;  // attribute index, ascending
};

// Says on standard error that something the store did for a caller failed where the failure
// cannot be thrown to anyone (after a commit, inside a merge on the context's queue).
void reportFailure(std::string_view what, const std::exception_ptr& error);

}  // namespace platform
