#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <platform/values/Cache.h>

#include "Corvalo/TypeName.h"

namespace corvalo {

// A typed key-value cache on the platform's self-evicting cache. The owner learns of entries
// that the cache drops on its own (count limit, cost limit) only through `onEvict`, which gets
// each evicted value; entries removed by the owner are not reported.
template <class Key, class Value>
class BoxedCache {
public:
    using EvictionHandler = std::function<void(const Value&)>;

    explicit BoxedCache(std::optional<std::string> name = std::nullopt,
                        std::optional<std::int64_t> countLimit = std::nullopt,
                        EvictionHandler onEvict = {})
        : onEvict_(std::make_shared<HandlerBox>()) {
        setOnEvict(std::move(onEvict));
        wrappedCache_.setName(name ? std::move(*name)
                                   : "Cache for [" + typeName<Key>() + " : " + typeName<Value>() +
                                         "]");
        if (countLimit) {
            setCountLimit(*countLimit);
        }
        // The cache holds the handler's box, not the handler, so a replaced handler serves
        // every later eviction.
        wrappedCache_.setDelegate([box = onEvict_](const Value& value) {
            std::shared_ptr<const EvictionHandler> handler = box->load();
            if (*handler) {
                (*handler)(value);
            }
        });
    }

    EvictionHandler onEvict() const { return *onEvict_->load(); }
    // Safe while another thread's call evicts: that eviction sees the old or the new handler.
    void setOnEvict(EvictionHandler handler) {
        onEvict_->store(std::make_shared<const EvictionHandler>(std::move(handler)));
    }

    std::string name() const { return wrappedCache_.name(); }
    void setName(std::string name) { wrappedCache_.setName(std::move(name)); }

    // 0 means no limit, as for the platform cache; a negative limit counts as none.
    std::int64_t countLimit() const {
        return static_cast<std::int64_t>(wrappedCache_.countLimit());
    }
    void setCountLimit(std::int64_t limit) {
        wrappedCache_.setCountLimit(limit > 0 ? static_cast<std::size_t>(limit) : 0);
    }

    bool evictsObjectsWithDiscardedContent() const {
        return wrappedCache_.evictsObjectsWithDiscardedContent();
    }
    void setEvictsObjectsWithDiscardedContent(bool evicts) {
        wrappedCache_.setEvictsObjectsWithDiscardedContent(evicts);
    }

    std::optional<Value> value(const Key& key) { return wrappedCache_.object(key); }

    // Without a cost the entry costs nothing towards the cache's total-cost limit.
    void setValue(Value value, const Key& key, std::optional<std::int64_t> cost = std::nullopt) {
        wrappedCache_.setObject(std::move(value), key,
                                cost && *cost > 0 ? static_cast<std::size_t>(*cost) : 0);
    }

    void removeValue(const Key& key) { wrappedCache_.removeObject(key); }
    void removeAll() { wrappedCache_.removeAllObjects(); }

    // cache[key] reads as the value or nothing; assigning a value stores it (with the cost given
    // to subscript()), assigning nothing removes the entry.
    class Entry {
    public:
        operator std::optional<Value>() const { return cache_.value(key_); }
        Entry& operator=(std::optional<Value> value) {
            if (value) {
                cache_.setValue(std::move(*value), key_, cost_);
            } else {
                cache_.removeValue(key_);
            }
            return *this;
        }
        // Reads, lets the block change the value, and writes back by the same rules.
        template <class Block>
        void modify(Block&& block) {
            std::optional<Value> value = *this;
            std::forward<Block>(block)(value);
            *this = std::move(value);
        }

    private:
        friend class BoxedCache;
        Entry(BoxedCache& cache, Key key, std::optional<std::int64_t> cost)
            : cache_(cache), key_(std::move(key)), cost_(cost) {}
        BoxedCache& cache_;
        Key key_;
        std::optional<std::int64_t> cost_;
    };

    Entry operator[](Key key) { return Entry(*this, std::move(key), std::nullopt); }
    Entry subscript(Key key, std::optional<std::int64_t> cost) {
        return Entry(*this, std::move(key), cost);
    }

    // The platform cache itself, for its total-cost limit and counts.
    platform::Cache<Key, Value>& wrappedCache() { return wrappedCache_; }

private:
    // A handler runs on its own copy of the pointer, outside the box's lock, so that it may
    // replace itself. (A plain lock rather than std::atomic<std::shared_ptr>, whose lock bit
    // ThreadSanitizer cannot follow.)
    struct HandlerBox {
        std::shared_ptr<const EvictionHandler> load() const {
            std::lock_guard guard{mutex};
            return handler;
        }
        void store(std::shared_ptr<const EvictionHandler> replacement) {
            std::lock_guard guard{mutex};
            handler.swap(replacement);  // the old one goes once the lock is released
        }

        mutable std::mutex mutex;
        std::shared_ptr<const EvictionHandler> handler;
    };
    std::shared_ptr<HandlerBox> onEvict_;
    platform::Cache<Key, Value> wrappedCache_;
};

}  // namespace corvalo
