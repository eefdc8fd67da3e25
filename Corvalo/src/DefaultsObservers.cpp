#include "Corvalo/DefaultsObservers.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/values/Error.h"

namespace corvalo::detail {

namespace {

struct Registry {
    std::mutex lock;
    // raw name -> id -> observer
    std::unordered_map<std::string, std::map<platform::UUID, std::shared_ptr<const DefaultsObserver>>>
        observers;
    // id -> raw name
    std::unordered_map<platform::UUID, std::string> handles;
};

// Process-wide by design: observers are registered per key name for every store of the
// process. Never destroyed, so that static destructors may still deregister.
Registry& registry() {
    static Registry* const shared = new Registry();
    return *shared;
}

}  // namespace

DefaultsNotificationHandle DefaultsObserverRegistry::add(const std::string& rawName,
                                                         DefaultsObserver observer) {
    DefaultsNotificationHandle handle{platform::UUID()};
    auto stored = std::make_shared<const DefaultsObserver>(std::move(observer));
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.observers[rawName].emplace(handle.id, std::move(stored));
    r.handles.emplace(handle.id, rawName);
    return handle;
}

void DefaultsObserverRegistry::remove(const DefaultsNotificationHandle& handle) {
    std::shared_ptr<const DefaultsObserver> removed;  // released after the lock
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto name = r.handles.find(handle.id);
    if (name == r.handles.end()) {
        return;
    }
    const auto group = r.observers.find(name->second);
    if (group != r.observers.end()) {
        const auto entry = group->second.find(handle.id);
        if (entry != group->second.end()) {
            removed = std::move(entry->second);
            group->second.erase(entry);
        }
        if (group->second.empty()) {
            r.observers.erase(group);
        }
    }
    r.handles.erase(name);
}

DefaultsObserverSnapshot DefaultsObserverRegistry::snapshot(const std::string& rawName) {
    DefaultsObserverSnapshot snapshot;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto group = r.observers.find(rawName);
    if (group != r.observers.end()) {
        snapshot.reserve(group->second.size());
        for (const auto& [id, observer] : group->second) {
            snapshot.push_back(observer);
        }
    }
    return snapshot;
}

void notifyDefaultsObservers(const DefaultsObserverSnapshot& snapshot, const std::any& written) {
    for (const auto& observer : snapshot) {
        (*observer)(written);
    }
}

void printDefaultsLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string describeDefaultsError(const std::exception_ptr& error) {
    return platform::describe(error);
}

}  // namespace corvalo::detail
