#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform {

// A thread-safe, named key-value cache that forgets entries on its own: past its count limit or
// its total-cost limit it evicts the least recently used entries first. Entries may carry a
// cost. A delegate, when set, is told of every entry it evicts, with the evicted value, before
// the value is dropped; explicit removals are not evictions and tell nobody. The delegate runs
// after the cache's lock is released, on the thread whose call caused the eviction, so it may
// call back into the cache; so do the destructors of values the cache lets go.
//
// A limit of 0 means no limit. Lowering a limit evicts at once.
template <class Key, class Value, class Hash = std::hash<Key>>
class Cache {
public:
    using EvictionDelegate = std::function<void(const Value&)>;

    Cache() = default;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    std::string name() const {
        return locked([&] { return name_; });
    }
    void setName(std::string name) {
        locked([&] { name_ = std::move(name); });
    }

    std::size_t countLimit() const {
        return locked([&] { return countLimit_; });
    }
    void setCountLimit(std::size_t limit) {
        settle([&] { countLimit_ = limit; });
    }

    std::size_t totalCostLimit() const {
        return locked([&] { return totalCostLimit_; });
    }
    void setTotalCostLimit(std::size_t limit) {
        settle([&] { totalCostLimit_ = limit; });
    }

    // Kept for callers that set it; values here are never discarded behind the cache's back,
    // so the flag changes nothing.
    bool evictsObjectsWithDiscardedContent() const {
        return locked([&] { return evictsDiscarded_; });
    }
    void setEvictsObjectsWithDiscardedContent(bool evicts) {
        locked([&] { evictsDiscarded_ = evicts; });
    }

    void setDelegate(EvictionDelegate delegate) {
        auto replacement = std::make_shared<EvictionDelegate>(std::move(delegate));
        locked([&] { delegate_.swap(replacement); });  // the old one goes outside the lock
    }

    // The value under the key, which becomes the most recently used; nothing when absent.
    std::optional<Value> object(const Key& key) {
        return locked([&]() -> std::optional<Value> {
            auto found = index_.find(key);
            if (found == index_.end()) {
                return std::nullopt;
            }
            entries_.splice(entries_.begin(), entries_, found->second);
            return found->second->value;
        });
    }

    // Stores the value under the key with the given cost, replacing what was there, then evicts
    // the least recently used entries until the limits hold again. A value whose cost alone
    // passes the cost limit is not kept: it is evicted at once (the delegate is told), the
    // value it replaces goes as well, and the other entries stay.
    void setObject(Value value, const Key& key, std::size_t cost = 0) {
        std::optional<Value> replaced;  // dropped outside the lock
        settle([&]() -> std::optional<Value> {
            replaced = takeOut(key);
            if (totalCostLimit_ != 0 && cost > totalCostLimit_) {
                return std::move(value);
            }
            entries_.push_front(Entry{key, std::move(value), cost});
            index_.emplace(key, entries_.begin());
            totalCost_ += cost;
            return std::nullopt;
        });
    }

    void removeObject(const Key& key) {
        std::optional<Value> removed;  // dropped outside the lock
        locked([&] { removed = takeOut(key); });
    }

    void removeAllObjects() {
        std::list<Entry> removed;
        locked([&] {
            removed.swap(entries_);
            index_.clear();
            totalCost_ = 0;
        });
    }

    std::size_t count() const {
        return locked([&] { return entries_.size(); });
    }
    std::size_t totalCost() const {
        return locked([&] { return totalCost_; });
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::size_t cost;
    };

    template <class Body>
    auto locked(Body&& body) const {
        std::lock_guard lock(mutex_);
        return body();
    }

    // Under the lock: the entry under the key, taken out of the cache.
    std::optional<Value> takeOut(const Key& key) {
        auto found = index_.find(key);
        if (found == index_.end()) {
            return std::nullopt;
        }
        totalCost_ -= found->second->cost;
        std::optional<Value> value = std::move(found->second->value);
        entries_.erase(found->second);
        index_.erase(found);
        return value;
    }

    // Runs the change under the lock, takes out whatever the limits then exclude, and tells the
    // delegate of each evicted value once the lock is released. A change may give a value that
    // it refused to keep, which counts as evicted first.
    template <class Change>
    void settle(Change&& change) {
        std::vector<Value> evicted;
        std::shared_ptr<EvictionDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            if constexpr (std::is_void_v<decltype(change())>) {
                change();
            } else if (std::optional<Value> refused = change()) {
                evicted.push_back(std::move(*refused));
            }
            while (!entries_.empty() && overLimit()) {
                Entry& oldest = entries_.back();
                totalCost_ -= oldest.cost;
                index_.erase(oldest.key);
                evicted.push_back(std::move(oldest.value));
                entries_.pop_back();
            }
            delegate = delegate_;
        }
        if (delegate && *delegate) {
            for (const Value& value : evicted) {
                (*delegate)(value);
            }
        }
    }

    bool overLimit() const {
        return (countLimit_ != 0 && entries_.size() > countLimit_) ||
               (totalCostLimit_ != 0 && totalCost_ > totalCostLimit_);
    }

    mutable std::mutex mutex_;
    std::string name_;
    std::size_t countLimit_ = 0;
    std::size_t totalCostLimit_ = 0;
    bool evictsDiscarded_ = true;
    std::shared_ptr<EvictionDelegate> delegate_;
    std::list<Entry> entries_;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
    std::size_t totalCost_ = 0;
};

}  // namespace platform
