#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

namespace dravel {

// A dictionary that keeps at most `limit` keys and forgets the key inserted
// first when a new key would exceed the limit. Re-inserting a key replaces its
// value without making it younger, and reading never changes the order.
// No locking: the owner decides where it lives.
template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class BoundedCache {
public:
    // A limit below 1 is taken as 1, so the cache can never grow without bound.
    explicit BoundedCache(std::int64_t limit) : limit_(limit < 1 ? 1 : limit) {}

    std::int64_t limit() const { return limit_; }
    std::size_t count() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    // The cached value, or nullptr. The pointer stays valid until the next
    // insertion.
    const Value* value(const Key& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }

    void insert(Value value, const Key& key) {
        if (auto it = values_.find(key); it != values_.end()) {
            it->second = std::move(value);
            return;
        }
        insertionOrder_.push_back(key);
        if (static_cast<std::int64_t>(insertionOrder_.size()) > limit_) {
            values_.erase(insertionOrder_.front());
            insertionOrder_.pop_front();
        }
        values_.emplace(key, std::move(value));
    }

    // The keys, oldest first.
    const std::deque<Key>& insertionOrder() const { return insertionOrder_; }

private:
    std::int64_t limit_;
    std::unordered_map<Key, Value, Hash, Equal> values_;
    std::deque<Key> insertionOrder_;
};

}  // namespace dravel
