#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace dravel {

// Per-element results of one focus session; preparing it for another
// session empties it.
template <typename Value>
class FocusSessionScopedCache {
public:
    void prepare(std::uint64_t sequence) {
        if (sequence_ == sequence) return;
        sequence_ = sequence;
        values.clear();
    }

    const Value* find(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
    void store(const std::string& key, Value value) { values.insert_or_assign(key, std::move(value)); }

    std::optional<std::uint64_t> sequence() const { return sequence_; }

    std::unordered_map<std::string, Value> values;

private:
    std::optional<std::uint64_t> sequence_;
};

}  // namespace dravel
