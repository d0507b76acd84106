#include "Platform/defaults/InMemoryDefaults.h"

namespace dravel::platform {

InMemoryDefaults::InMemoryDefaults(Values initial) { replaceValues(std::move(initial)); }

std::optional<DefaultsValue> InMemoryDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool InMemoryDefaults::read(std::string_view key, const std::function<void(const DefaultsValue&)>& reader) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    reader(it->second);
    return true;
}

void InMemoryDefaults::set(std::string_view key, DefaultsValue value) {
    if (value.is_null() || value.is_discarded()) {
        remove(key);
        return;
    }
    std::string name(key);
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) {
            values_.emplace(name, std::move(value));
            changed();
        } else if (!(it->second == value) || it->second.is_number_float() != value.is_number_float()) {
            it->second = std::move(value);
            changed();
        }
    }
    notify(name);
}

void InMemoryDefaults::remove(std::string_view key) {
    std::string name(key);
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return;
        values_.erase(it);
        changed();
    }
    notify(name);
}

std::vector<std::string> InMemoryDefaults::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(values_.size());
    for (const auto& entry : values_) result.push_back(entry.first);
    return result;
}

InMemoryDefaults::Values InMemoryDefaults::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void InMemoryDefaults::valuesChanged(const Values&) {}

void InMemoryDefaults::changed() {
    if (openBatches_ > 0) changedInBatch_ = true;
    else valuesChanged(values_);
}

void InMemoryDefaults::beginChanges() {
    std::lock_guard lock(mutex_);
    ++openBatches_;
}

void InMemoryDefaults::endChanges() {
    std::lock_guard lock(mutex_);
    if (openBatches_ == 0 || --openBatches_ > 0 || !changedInBatch_) return;
    changedInBatch_ = false;
    valuesChanged(values_);
}

void InMemoryDefaults::replaceValues(Values values) {
    std::erase_if(values, [](const auto& entry) { return entry.second.is_null() || entry.second.is_discarded(); });
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
}

void InMemoryDefaults::notify(const std::string& key) {
    // Deliveries from different threads do not overlap; a subscriber that
    // changes the store re-enters on the same thread and is queued.
    std::lock_guard lock(notifyMutex_);
    changes_.send(key);
}

}  // namespace dravel::platform
