#pragma once

#include "Dravel/settings/ShortcutBinding.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dravel::platform {
class UserDefaults;
}

namespace dravel {

// An application in which suggestions are off. Both members are required in
// its JSON form.
struct DisabledApplicationRule {
    std::string bundleIdentifier;
    std::string displayName;

    const std::string& id() const { return bundleIdentifier; }
    nlohmann::json toJSON() const;
    static std::optional<DisabledApplicationRule> fromJSON(const nlohmann::json& json);

    friend bool operator==(const DisabledApplicationRule&, const DisabledApplicationRule&) = default;
};

// Accept keys that replace the global ones while one application is focused.
struct PerAppShortcutOverride {
    std::string bundleIdentifier;
    std::string displayName;
    std::optional<SuggestionShortcutBindingSettings> acceptance;
    std::optional<SuggestionShortcutBindingSettings> fullAcceptance;

    const std::string& id() const { return bundleIdentifier; }
    // "bundleIdentifier", "displayName", then the bindings that are present.
    nlohmann::json toJSON() const;
    // Both strings required; a missing or null binding decodes as absent; a
    // present binding must decode.
    static std::optional<PerAppShortcutOverride> fromJSON(const nlohmann::json& json);

    friend bool operator==(const PerAppShortcutOverride&, const PerAppShortcutOverride&) = default;
};

// Which binding of an override an operation addresses.
enum class PerAppShortcutKeyPath { acceptance, fullAcceptance };

// JSON arrays of the two lists; a list decodes only as a whole.
nlohmann::json encodeDisabledAppRules(const std::vector<DisabledApplicationRule>& rules);
std::optional<std::vector<DisabledApplicationRule>> decodeDisabledAppRules(std::string_view bytes);
nlohmann::json encodePerAppShortcutOverrides(const std::vector<PerAppShortcutOverride>& overrides);
std::optional<std::vector<PerAppShortcutOverride>> decodePerAppShortcutOverrides(std::string_view bytes);

// The first override whose identifier equals the argument exactly; absent
// for an absent or empty identifier.
const PerAppShortcutOverride* perAppShortcutOverride(const std::optional<std::string>& bundleIdentifier,
                                                     const std::vector<PerAppShortcutOverride>& overrides);

// The applications whose override has its own accept-entire-suggestion key.
std::unordered_set<std::string> fullAcceptanceOverrideBundleIdentifiers(
    const std::vector<PerAppShortcutOverride>& overrides);

// Per-domain disabling, read afresh on every call: the stored domains when
// "dravelPerDomainDisableEnabled" is on, else none.
std::unordered_set<std::string> disabledDomains(const platform::UserDefaults& defaults);

// The name trimmed, or the fallback unchanged when nothing is left.
std::string displayNameOrFallback(std::string_view name, std::string_view fallback);

// The application-list order: display name, localized and case-insensitive;
// equal names by bundle identifier.
template <typename Entry>
bool applicationListOrder(const Entry& a, const Entry& b, const std::string& locale);
bool applicationListOrderLess(std::string_view nameA, std::string_view idA, std::string_view nameB,
                              std::string_view idB, const std::string& locale);

// The list with `entry` stored under its bundle identifier (replacing the
// one there), in the application-list order.
template <typename Entry>
std::vector<Entry> upserting(const Entry& entry, const std::vector<Entry>& list, const std::string& locale = "");

// Repairs a stored list: trims identifiers and names, drops blank
// identifiers, keeps the later of two equal identifiers, sorts.
template <typename Entry>
std::vector<Entry> normalizedApplicationList(std::vector<Entry> list, const std::string& locale = "");

}  // namespace dravel
