#pragma once

// The registry of GPU devices and their clients that GPU statistics are read
// from: accelerator services with properties, and below each, in a named
// plane, the user clients that processes opened on it. Property values are
// loosely typed, as a registry hands them out; readers check every type.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dravel::platform {

struct RegistryValue;
struct RegistryDictionaryItem;
using RegistryArray = std::vector<RegistryValue>;
// Keys are values too: a registry dictionary may hold keys that are not text.
using RegistryDictionary = std::vector<RegistryDictionaryItem>;

struct RegistryValue {
    std::variant<bool, std::int64_t, double, std::string, RegistryArray, RegistryDictionary> value;

    const std::string* string() const { return std::get_if<std::string>(&value); }
    const RegistryArray* array() const { return std::get_if<RegistryArray>(&value); }
    const RegistryDictionary* dictionary() const { return std::get_if<RegistryDictionary>(&value); }
    bool isNumber() const {
        return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
    }
    // The number as a double; none for anything that is not a number.
    std::optional<double> doubleValue() const {
        if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
        if (auto* d = std::get_if<double>(&value)) return *d;
        return std::nullopt;
    }
    // A whole, non-negative number; none otherwise (never wrapped).
    std::optional<std::uint64_t> unsignedValue() const;
    // True when every key of the dictionary is text.
    bool hasStringKeys() const;
    // The value under a text key of a dictionary.
    const RegistryValue* member(std::string_view key) const;
};

struct RegistryDictionaryItem {
    RegistryValue key;
    RegistryValue value;
};

inline std::optional<std::uint64_t> RegistryValue::unsignedValue() const {
    if (auto* i = std::get_if<std::int64_t>(&value)) {
        if (*i < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*i);
    }
    if (auto* d = std::get_if<double>(&value)) {
        if (!(*d >= 0) || *d >= 18446744073709551616.0) return std::nullopt;
        return static_cast<std::uint64_t>(*d);
    }
    return std::nullopt;
}

inline bool RegistryValue::hasStringKeys() const {
    auto* items = dictionary();
    if (!items) return false;
    for (const auto& item : *items)
        if (!item.key.string()) return false;
    return true;
}

inline const RegistryValue* RegistryValue::member(std::string_view key) const {
    auto* items = dictionary();
    if (!items) return nullptr;
    for (const auto& item : *items)
        if (auto* k = item.key.string(); k && *k == key) return &item.value;
    return nullptr;
}

class RegistryEntry {
public:
    virtual ~RegistryEntry() = default;
    // The property's current value; none when the entry has no such property.
    virtual std::optional<RegistryValue> property(std::string_view name) const = 0;
    // The entry's children in a plane; none when they cannot be listed.
    virtual std::optional<std::vector<std::shared_ptr<const RegistryEntry>>> children(
        std::string_view plane) const = 0;
};

class GPURegistry {
public:
    virtual ~GPURegistry() = default;
    // The services of a class, in registry order; none when the lookup fails.
    virtual std::optional<std::vector<std::shared_ptr<const RegistryEntry>>> matchingServices(
        std::string_view className) const = 0;
};

}  // namespace dravel::platform
