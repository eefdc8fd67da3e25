#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Corvalo/DefaultsKeys.h"
#include "Corvalo/DefaultsObservers.h"
#include "Corvalo/OptionalError.h"
#include "platform/values/Binding.h"
#include "platform/values/Cancellable.h"
#include "platform/values/Signal.h"
#include "platform/system/UserDefaults.h"

namespace corvalo {

// A numbered preference migration step, run once per defaults domain in version order.
struct DefaultsMigration {
    std::uint32_t migrationVersion = 0;
    std::function<void()> onMigrate;
};

// The process-wide typed preferences store over the defaults domain.
//
// Reads and writes never fail towards the caller:
//   - a read answers the stored value, converted by the key's transform when it has a get, or
//     absent (Key) / the default (KeyWithDefault) when nothing usable is stored; a failing get
//     prints "Error converting stored data for key: <error>", and a get that answers nothing
//     for a KeyWithDefault prints the same line with OptionalError's "Transform provided nil
//     Optional"; a stored object that the key cannot read (of another type, or failing the
//     get) is reported to the domain (UserDefaults::settingCannotBeRead), which keeps the file
//     before the next write replaces it;
//   - a write stores the value (through the transform's set when there is one; nothing stored
//     removes the entry), then calls the key's observers on the writing thread with the value as
//     given; a failing set, or a value the domain cannot hold, prints "Error converting value
//     for key <key> to data: <error>", writes nothing and calls no observer.
// Observers (registerNotifications) are grouped by raw name only and called with every value
// written under that name whose type is their key's Value type; a KeyWithDefault's observer is
// skipped when the value is absent. objectWillChange() is sent on the main queue after every
// change of any defaults domain of the process, whoever made it.
class DefaultsManager : public std::enable_shared_from_this<DefaultsManager> {
    struct Passkey {};

public:
    template <class Value, class StoredValue = Value>
    using Key = DefaultsKey<Value, StoredValue>;
    template <class Value, class StoredValue = Value>
    using KeyWithDefault = DefaultsKeyWithDefault<Value, StoredValue>;
    template <class Value, class StoredValue = Value>
    using Transform = DefaultsTransform<Value, StoredValue>;
    template <class Value, class StoredValue = Value>
    using Reset = DefaultsReset<Value, StoredValue>;
    using NotificationHandle = DefaultsNotificationHandle;
    using Migration = DefaultsMigration;

    // The shared store over platform::UserDefaults::standard(), made on first use.
    static DefaultsManager& shared();
    // A store over the given domain. The program uses shared(); this serves tools and tests.
    static std::shared_ptr<DefaultsManager> create(std::shared_ptr<platform::UserDefaults> defaults);
    DefaultsManager(Passkey, std::shared_ptr<platform::UserDefaults> defaults);

    // The subscriptions the store keeps; the initializer puts the defaults-change one here.
    platform::CancellableBag bag;

    platform::Signal<>& objectWillChange() { return *objectWillChange_; }
    const std::shared_ptr<platform::UserDefaults>& userDefaults() const { return defaults_; }

    // Reads.

    template <class V, class S>
    std::optional<V> getValue(const Key<V, S>& key) const {
        return read<V, S>(key.rawValue(), key.transform, nullptr);
    }

    template <class V, class S>
    V getValue(const KeyWithDefault<V, S>& key) const {
        return *read<V, S>(key.rawValue(), key.transform, &key.defaultValue());
    }

    // The key's default; storage is not consulted.
    template <class V, class S>
    V defaultValue(const KeyWithDefault<V, S>& key) const {
        return key.defaultValue();
    }

    // Writes.

    template <class V, class S>
    void setValue(std::type_identity_t<std::optional<V>> value, const Key<V, S>& key) {
        write(key, value);
    }

    // The default takes no part in a write.
    template <class V, class S>
    void setValue(std::type_identity_t<std::optional<V>> value, const KeyWithDefault<V, S>& key) {
        write(key.key(), value);
    }

    // Writes the default (through the transform, calling observers) and answers it read back.
    template <class V, class S>
    V reset(const KeyWithDefault<V, S>& key) {
        const Reset<V, S> reset{key.defaultValue(), key};
        setValue<V, S>(reset.resetValue, reset.key);
        return getValue(key);
    }

    // Removes the entry and calls the key's observers with an absent value.
    template <class V, class S>
    void removeValue(const Key<V, S>& key) {
        write(key, std::optional<V>());
    }

    // Removes the entry without calling any transform.
    template <class V, class S>
    void removeValue(const KeyWithDefault<V, S>& key) {
        write(Key<V, S>(key.rawValue(), std::nullopt), std::optional<V>());
    }

    // In-place updates: reads, lends the value to `change`, writes it back, also when `change`
    // throws (the exception then continues to the caller).
    template <class V, class S, class Change>
    void modify(const Key<V, S>& key, Change&& change) {
        std::optional<V> value = getValue(key);
        try {
            std::forward<Change>(change)(value);
        } catch (...) {
            setValue<V, S>(std::move(value), key);
            throw;
        }
        setValue<V, S>(std::move(value), key);
    }

    template <class V, class S, class Change>
    void modify(const KeyWithDefault<V, S>& key, Change&& change) {
        V value = getValue(key);
        try {
            std::forward<Change>(change)(value);
        } catch (...) {
            setValue<V, S>(std::move(value), key);
            throw;
        }
        setValue<V, S>(std::move(value), key);
    }

    // Keyed access: store[key] reads, store[key] = value writes, store[key].modify(f) updates.
    template <class V, class S>
    class KeySubscript;
    template <class V, class S>
    class KeyWithDefaultSubscript;

    template <class V, class S>
    KeySubscript<V, S> operator[](const Key<V, S>& key) {
        return KeySubscript<V, S>(*this, key);
    }
    template <class V, class S>
    KeyWithDefaultSubscript<V, S> operator[](const KeyWithDefault<V, S>& key) {
        return KeyWithDefaultSubscript<V, S>(*this, key);
    }

    // Two-way bindings for settings views; each holds a copy of the key and the store.
    template <class V, class S>
    platform::Binding<std::optional<V>> binding(const Key<V, S>& key) {
        auto store = shared_from_this();
        return platform::Binding<std::optional<V>>(
            [store, key] { return store->getValue(key); },
            [store, key](std::optional<V> value) { store->setValue<V, S>(std::move(value), key); });
    }
    template <class V, class S>
    platform::Binding<V> binding(const KeyWithDefault<V, S>& key) {
        auto store = shared_from_this();
        return platform::Binding<V>(
            [store, key] { return store->getValue(key); },
            [store, key](V value) { store->setValue<V, S>(std::move(value), key); });
    }

    // Change observers, called synchronously on the writing thread after each write under the
    // key's name. The registry keeps the function until deregisterNotifications; dropping the
    // handle does not end it. Unknown or already removed handles are ignored.
    template <class V, class S>
    static NotificationHandle registerNotifications(
        const Key<V, S>& key, std::type_identity_t<std::function<void(std::optional<V>)>> observer) {
        return detail::DefaultsObserverRegistry::add(
            key.rawValue(), [observer = std::move(observer)](const std::any& written) {
                if (const auto* value = std::any_cast<std::optional<V>>(&written)) {
                    observer(*value);
                }
            });
    }
    template <class V, class S>
    static NotificationHandle registerNotifications(
        const KeyWithDefault<V, S>& key, std::type_identity_t<std::function<void(V)>> observer) {
        return detail::DefaultsObserverRegistry::add(
            key.rawValue(), [observer = std::move(observer)](const std::any& written) {
                const auto* value = std::any_cast<std::optional<V>>(&written);
                if (value != nullptr && value->has_value()) {
                    observer(**value);
                }
            });
    }
    static void deregisterNotifications(const NotificationHandle& handle) {
        detail::DefaultsObserverRegistry::remove(handle);
    }

    // Migrations. The registered list is process-wide; runMigrations applies, on the shared
    // store, every step newer than the version stored under "com.corvalo.defaultsVersion" (-1
    // when absent or not an integer), in ascending version order (equal versions in
    // registration order), storing each step's version after it ran. Once it has run, the
    // domain is kept migrated: after every change of a defaults domain, the pending steps run
    // again on the main queue before objectWillChange() is sent, so a domain reset from
    // outside (its file deleted) gets what a new domain gets at start. Main thread only.
    static void addMigration(Migration migration);
    static void addMigration(std::uint32_t version, std::function<void()> onMigrate) {
        addMigration(Migration{version, std::move(onMigrate)});
    }
    static void runMigrations();
    static void clearMigrations();
    static const KeyWithDefault<std::int64_t>& versionKey();

private:
    // The one read path: the stored object converted (through get when there is one), or the
    // fallback (absent, or a copy of *defaultValue) when nothing usable is stored. With a
    // default, a get that answers nothing is an error.
    template <class V, class S>
    std::optional<V> read(const std::string& rawValue,
                          const std::optional<DefaultsTransform<V, S>>& transform,
                          const V* defaultValue) const {
        const auto fallback = [defaultValue] {
            return defaultValue ? std::optional<V>(*defaultValue) : std::optional<V>();
        };
        const std::optional<platform::PropertyListValue> object = defaults_->object(rawValue);
        // A stored value this key cannot read is lost at the next write of the file unless the
        // domain keeps the file first.
        const auto unreadable = [&] {
            defaults_->settingCannotBeRead(rawValue);
            return fallback();
        };
        if (transform && transform->get) {
            if (!object) {
                return fallback();
            }
            const std::optional<S> stored = platform::propertyListCast<S>(*object);
            if (!stored) {
                return unreadable();
            }
            try {
                std::optional<V> value = transform->get(*stored);
                if (!value && defaultValue) {
                    throw OptionalError<V>::nilValue("Transform provided nil Optional");
                }
                return value;
            } catch (...) {
                detail::printDefaultsLine("Error converting stored data for key: " +
                                          detail::describeDefaultsError(std::current_exception()));
                return unreadable();
            }
        }
        if constexpr (PropertyListCodable<V>) {
            if (object) {
                if (std::optional<V> value = platform::propertyListCast<V>(*object)) {
                    return value;
                }
                return unreadable();
            }
        }
        return fallback();
    }

    template <class V, class S>
    void write(const Key<V, S>& key, const std::optional<V>& value) {
        const auto snapshot = detail::DefaultsObserverRegistry::snapshot(key.rawValue());
        try {
            if (!value) {
                defaults_->remove(key.rawValue());
            } else if (key.transform && key.transform->set) {
                const std::optional<S> stored = key.transform->set(*value);
                store(key.rawValue(), stored ? platform::toPropertyList(*stored) : std::nullopt);
            } else if constexpr (PropertyListCodable<V>) {
                store(key.rawValue(), platform::toPropertyList(*value));
            } else {
                throw platform::PropertyListError(
                    "A " + typeName<V>() + " has no property-list form and the key has no set.");
            }
        } catch (...) {
            detail::printDefaultsLine("Error converting value for key " + key.description() +
                                      " to data: " +
                                      detail::describeDefaultsError(std::current_exception()));
            return;
        }
        detail::notifyDefaultsObservers(snapshot, std::any(value));
    }

    void store(const std::string& rawValue, std::optional<platform::PropertyListValue> object) {
        defaults_->set(rawValue, std::move(object));
    }

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::Signal<>> objectWillChange_;
};

template <class V, class S>
class DefaultsManager::KeySubscript {
public:
    KeySubscript(DefaultsManager& store, Key<V, S> key) : store_(store), key_(std::move(key)) {}

    std::optional<V> get() const { return store_.getValue(key_); }
    operator std::optional<V>() const { return get(); }  // NOLINT(google-explicit-constructor)
    KeySubscript& operator=(std::optional<V> value) {
        store_.setValue<V, S>(std::move(value), key_);
        return *this;
    }
    template <class Change>
    void modify(Change&& change) {
        store_.modify(key_, std::forward<Change>(change));
    }

private:
    DefaultsManager& store_;
    Key<V, S> key_;
};

template <class V, class S>
class DefaultsManager::KeyWithDefaultSubscript {
public:
    KeyWithDefaultSubscript(DefaultsManager& store, KeyWithDefault<V, S> key)
        : store_(store), key_(std::move(key)) {}

    V get() const { return store_.getValue(key_); }
    operator V() const { return get(); }  // NOLINT(google-explicit-constructor)
    KeyWithDefaultSubscript& operator=(V value) {
        store_.setValue<V, S>(std::move(value), key_);
        return *this;
    }
    template <class Change>
    void modify(Change&& change) {
        store_.modify(key_, std::forward<Change>(change));
    }

private:
    DefaultsManager& store_;
    KeyWithDefault<V, S> key_;
};

}  // namespace corvalo
