#pragma once

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/values/UUID.h"

namespace corvalo {

// Identifies one change-observer registration of the preferences store.
struct DefaultsNotificationHandle {
    platform::UUID id;
    friend bool operator==(const DefaultsNotificationHandle&,
                           const DefaultsNotificationHandle&) = default;
};

namespace detail {

// A registered observer: takes the written value as std::any holding std::optional<Value> of the
// writer's Value type, and calls the user's function when that is the type it was made for.
using DefaultsObserver = std::function<void(const std::any&)>;
using DefaultsObserverSnapshot = std::vector<std::shared_ptr<const DefaultsObserver>>;

// The process-wide observer registry: observers by raw name and id, and ids to raw names, both
// under one lock that is held only to change or copy them. A snapshot shares ownership of its
// observers, so an observer removed while a write notifies it stays valid for that call.
class DefaultsObserverRegistry {
public:
    static DefaultsNotificationHandle add(const std::string& rawName, DefaultsObserver observer);
    static void remove(const DefaultsNotificationHandle& handle);
    static DefaultsObserverSnapshot snapshot(const std::string& rawName);
};

// Calls the observers of the snapshot one after another on the calling thread.
void notifyDefaultsObservers(const DefaultsObserverSnapshot& snapshot, const std::any& written);

// One line on standard output.
void printDefaultsLine(const std::string& line);
// The description of a caught error for the store's lines.
std::string describeDefaultsError(const std::exception_ptr& error);

}  // namespace detail
}  // namespace corvalo

template <>
struct std::hash<corvalo::DefaultsNotificationHandle> {
    std::size_t operator()(const corvalo::DefaultsNotificationHandle& handle) const noexcept {
        return std::hash<platform::UUID>{}(handle.id);
    }
};
