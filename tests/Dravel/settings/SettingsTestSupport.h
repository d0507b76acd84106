#pragma once

#include "Dravel/settings/SuggestionSettingsData.h"

#include "Platform/defaults/InMemoryDefaults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::testing {

using Json = nlohmann::json;

// A stored data value (bytes) holding this text.
inline Json dataValue(const std::string& text) {
    return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The JSON text of a stored data value, or the value itself.
inline Json decodedData(const Json& stored) {
    if (!stored.is_binary()) return stored;
    const auto& bytes = stored.get_binary();
    return Json::parse(std::string(bytes.begin(), bytes.end()), nullptr, false);
}

inline Json bindingJson(const SuggestionShortcutBindingSettings& b) { return b.toJSON(); }

inline Json fullAcceptanceJson(const FullAcceptanceShortcut& f) {
    if (f.isDoubleTapOfAcceptWord()) return "doubleTap";
    if (f.isUnbound()) return "unbound";
    return bindingJson(*f.binding());
}

// Counts the writes each key receives.
class CountingDefaults final : public platform::InMemoryDefaults {
public:
    void set(std::string_view key, platform::DefaultsValue value) override {
        writes.emplace_back(key);
        InMemoryDefaults::set(key, std::move(value));
    }
    void remove(std::string_view key) override {
        writes.emplace_back(key);
        InMemoryDefaults::remove(key);
    }
    std::size_t writesTo(std::string_view key) const {
        return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), std::string(key)));
    }
    std::vector<std::string> writes;
};

}  // namespace dravel::testing
