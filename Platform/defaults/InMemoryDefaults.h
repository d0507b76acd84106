#pragma once

#include "Platform/defaults/UserDefaults.h"

#include <map>
#include <mutex>

namespace dravel::platform {

// User defaults held in memory only: the store tests use, and the base of the
// file-backed store.
class InMemoryDefaults : public UserDefaults {
public:
    using Values = std::map<std::string, DefaultsValue, std::less<>>;

    InMemoryDefaults() = default;
    // Starts with these values; null values are left out.
    explicit InMemoryDefaults(Values initial);

    std::optional<DefaultsValue> object(std::string_view key) const override;
    void set(std::string_view key, DefaultsValue value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;

    // Every stored value at once.
    Values snapshot() const;

protected:
    bool read(std::string_view key, const std::function<void(const DefaultsValue&)>& reader) const override;

    // Called after every change with all values, with the store's lock held,
    // so that calls come in the order of the changes; a value set to what it
    // already is is no change, and inside a batch the call comes once, when
    // the batch closes. Does nothing here.
    virtual void valuesChanged(const Values& values);

    void beginChanges() override;
    void endChanges() override;

    // Replaces all values without notifying (for loading).
    void replaceValues(Values values);

private:
    void notify(const std::string& key);
    void changed();  // with mutex_ held

    mutable std::mutex mutex_;
    std::recursive_mutex notifyMutex_;
    Values values_;
    int openBatches_ = 0;
    bool changedInBatch_ = false;
};

}  // namespace dravel::platform
