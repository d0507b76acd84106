#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

namespace dravel {

// A cache for values that take long to load. A lookup tells the caller whether
// the value is ready, must be loaded by this caller now, or is already being
// loaded by someone else. It keeps at most `limit` loaded values and forgets
// the least recently used one first; slots being loaded are never evicted.
// No locking: the owner serialises access.
template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
class BoundedLoadCache {
public:
    struct Lookup {
        enum class Kind { ready, startLoad, loading };
        Kind kind = Kind::startLoad;
        std::optional<Value> value;  // set for `ready`

        static Lookup ready(Value v) { return Lookup{Kind::ready, std::move(v)}; }
        static Lookup startLoad() { return Lookup{Kind::startLoad, std::nullopt}; }
        static Lookup loading() { return Lookup{Kind::loading, std::nullopt}; }
    };

    explicit BoundedLoadCache(std::int64_t limit) : limit_(limit < 1 ? 1 : limit) {}

    std::int64_t limit() const { return limit_; }
    std::uint64_t accessSequence() const { return accessSequence_; }

    // A caller that receives `startLoad` must start the load and later call
    // completeLoad or abandonLoad; one that receives `loading` must not.
    Lookup lookup(const Key& key) {
        auto it = slots_.find(key);
        if (it == slots_.end()) {
            slots_.emplace(key, Slot{});
            return Lookup::startLoad();
        }
        Slot& slot = it->second;
        if (!slot.value) return Lookup::loading();
        slot.lastAccess = ++accessSequence_;
        return Lookup::ready(*slot.value);
    }

    void completeLoad(Value value, const Key& key) {
        ++accessSequence_;
        Slot& slot = slots_[key];
        slot.value = std::move(value);
        slot.lastAccess = accessSequence_;
        for (;;) {
            std::int64_t readyCount = 0;
            auto oldest = slots_.end();
            for (auto it = slots_.begin(); it != slots_.end(); ++it) {
                if (!it->second.value) continue;
                ++readyCount;
                if (oldest == slots_.end() || it->second.lastAccess < oldest->second.lastAccess) oldest = it;
            }
            if (readyCount <= limit_) break;
            slots_.erase(oldest);
        }
    }

    // Forgets a load that failed or was given up; a ready value stays.
    void abandonLoad(const Key& key) {
        auto it = slots_.find(key);
        if (it != slots_.end() && !it->second.value) slots_.erase(it);
    }

    // For inspection: whether the key has a ready value / a load under way.
    bool isReady(const Key& key) const {
        auto it = slots_.find(key);
        return it != slots_.end() && it->second.value.has_value();
    }
    bool isLoading(const Key& key) const {
        auto it = slots_.find(key);
        return it != slots_.end() && !it->second.value.has_value();
    }

private:
    // `loading` while value is empty, otherwise `ready`.
    struct Slot {
        std::optional<Value> value;
        std::uint64_t lastAccess = 0;
    };

    std::int64_t limit_;
    std::unordered_map<Key, Slot, Hash, Equal> slots_;
    std::uint64_t accessSequence_ = 0;
};

}  // namespace dravel
