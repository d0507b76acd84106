#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>

namespace dravel {

// The most recently used keys of a collection kept elsewhere, at most
// `limit` of them, for owners whose per-key records would otherwise live as
// long as the process: `use` makes a key the youngest and names the key that
// fell out, whose records the owner then drops. Meant for a few dozen keys
// (a use is a linear search). No locking: the owner decides where it lives.
template <class Key>
class RecentKeys {
public:
    // A limit below 1 is taken as 1.
    explicit RecentKeys(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

    std::size_t limit() const { return limit_; }
    const std::deque<Key>& keys() const { return keys_; }  // oldest first

    // Makes `key` the youngest; the oldest key when that leaves one too many.
    std::optional<Key> use(const Key& key) {
        if (auto it = std::find(keys_.begin(), keys_.end(), key); it != keys_.end()) {
            if (std::next(it) == keys_.end()) return std::nullopt;
            keys_.erase(it);
        }
        keys_.push_back(key);
        if (keys_.size() <= limit_) return std::nullopt;
        Key oldest = std::move(keys_.front());
        keys_.pop_front();
        return oldest;
    }

private:
    std::size_t limit_;
    std::deque<Key> keys_;
};

}  // namespace dravel
