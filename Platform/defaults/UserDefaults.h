#pragma once

#include "Platform/runloop/Published.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

// One stored value: null, bool, integer, double, string, data (binary),
// array or dictionary, as user defaults hold them.
using DefaultsValue = nlohmann::json;
using DefaultsData = std::vector<std::uint8_t>;

// User defaults of one domain. Typed getters coerce as the platform does:
// numbers and booleans convert into each other, numeric strings read as
// numbers, and "YES"/"true" style strings as booleans; anything else reads as
// the getter's zero value or absent.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, DefaultsValue value) = 0;
    virtual void remove(std::string_view key) = 0;
    virtual std::vector<std::string> keys() const = 0;

    bool contains(std::string_view key) const { return object(key).has_value(); }

    bool boolValue(std::string_view key) const;                        // false when absent
    std::int64_t integer(std::string_view key) const;                  // 0 when absent
    double doubleValue(std::string_view key) const;                    // 0 when absent
    std::optional<std::string> string(std::string_view key) const;     // strings and numbers
    std::optional<DefaultsData> data(std::string_view key) const;
    std::optional<std::vector<DefaultsValue>> array(std::string_view key) const;
    std::optional<DefaultsValue> dictionary(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;

    void setBool(std::string_view key, bool value) { set(key, value); }
    void setInteger(std::string_view key, std::int64_t value) { set(key, value); }
    void setDouble(std::string_view key, double value) { set(key, value); }
    void setString(std::string_view key, std::string value) { set(key, std::move(value)); }
    void setData(std::string_view key, const DefaultsData& value);

    // The key of every change (set or remove), after it is stored.
    PassthroughSubject<std::string>& changes() { return changes_; }

protected:
    PassthroughSubject<std::string> changes_;
};

}  // namespace dravel::platform
