#pragma once

#include "Dravel/settings/SuggestionSettingsData.h"

#include "Platform/defaults/InMemoryDefaults.h"

#include <nlohmann/json.hpp>

#include <string>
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

}  // namespace dravel::testing
