#pragma once

#include "Platform/runloop/Published.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

// One stored value: bool, integer, double, string, data (a JSON binary value),
// array or dictionary (a JSON object), as user defaults hold them. A null is
// never stored: setting null removes the key.
using DefaultsValue = nlohmann::json;
using DefaultsData = std::vector<std::uint8_t>;

// User defaults of one domain. Typed getters coerce as the platform does:
// - boolValue: a number is true when non-zero; a string is true when it is
//   "YES" or "true" (any case) or starts with a non-zero integer ("1", " 2");
//   anything else is false.
// - integer: a number is truncated toward zero (clamped to the 64-bit range,
//   NaN reads 0), a bool reads 1 or 0, a string reads its leading integer
//   ("  42abc" -> 42, "3.9" -> 3, "abc" -> 0, "YES" -> 0), clamped to the
//   64-bit range.
// - doubleValue: numbers and bools convert, a string reads its leading
//   decimal number ("2.5e3x" -> 2500); anything else reads 0.
// - string: strings, and numbers and bools as their text ("42", "2.5", "1").
// - data, array, dictionary: only a value of that kind.
// - stringArray: only an array whose every element is a string.
// The stores are safe to use from any thread. A change notification is
// delivered on the thread that made the change, after the value is stored.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, DefaultsValue value) = 0;
    virtual void remove(std::string_view key) = 0;
    virtual std::vector<std::string> keys() const = 0;

    bool contains(std::string_view key) const;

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

    // The key of every change (set or removal of a present key), after it is
    // stored.
    PassthroughSubject<std::string>& changes() { return changes_; }

    // Groups changes: while a batch is open every change is stored and
    // notified at once, but a store that persists writes them out once, when
    // the outermost batch closes. Batches nest.
    class ChangeBatch {
    public:
        explicit ChangeBatch(UserDefaults& defaults) : defaults_(defaults) { defaults_.beginChanges(); }
        ~ChangeBatch() { defaults_.endChanges(); }
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

    private:
        UserDefaults& defaults_;
    };

    // The coercions on their own, for a value already in hand.
    static bool coerceBool(const DefaultsValue& value);
    static std::int64_t coerceInteger(const DefaultsValue& value);
    static double coerceDouble(const DefaultsValue& value);
    static std::optional<std::string> coerceString(const DefaultsValue& value);

protected:
    virtual void beginChanges() {}
    virtual void endChanges() {}

    // Calls `reader` with the stored value of `key`, without copying it, and
    // returns whether there was one. The reader must not call back into the
    // store.
    virtual bool read(std::string_view key, const std::function<void(const DefaultsValue&)>& reader) const = 0;

    PassthroughSubject<std::string> changes_;
};

}  // namespace dravel::platform
