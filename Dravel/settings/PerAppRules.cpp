#include "Dravel/settings/PerAppRules.h"

#include "Dravel/base/IdentityText.h"
#include "Platform/defaults/UserDefaults.h"

#include <algorithm>
#include <map>

namespace dravel {

nlohmann::json DisabledApplicationRule::toJSON() const {
    return nlohmann::json{{"bundleIdentifier", bundleIdentifier}, {"displayName", displayName}};
}

std::optional<DisabledApplicationRule> DisabledApplicationRule::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto id = json.find("bundleIdentifier");
    auto name = json.find("displayName");
    if (id == json.end() || name == json.end() || !id->is_string() || !name->is_string()) return std::nullopt;
    return DisabledApplicationRule{id->get<std::string>(), name->get<std::string>()};
}

nlohmann::json PerAppShortcutOverride::toJSON() const {
    nlohmann::json json{{"bundleIdentifier", bundleIdentifier}, {"displayName", displayName}};
    if (acceptance) json["acceptance"] = acceptance->toJSON();
    if (fullAcceptance) json["fullAcceptance"] = fullAcceptance->toJSON();
    return json;
}

std::optional<PerAppShortcutOverride> PerAppShortcutOverride::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto id = json.find("bundleIdentifier");
    auto name = json.find("displayName");
    if (id == json.end() || name == json.end() || !id->is_string() || !name->is_string()) return std::nullopt;
    PerAppShortcutOverride result{id->get<std::string>(), name->get<std::string>(), std::nullopt, std::nullopt};
    for (auto [member, target] : {std::pair{"acceptance", &result.acceptance},
                                  std::pair{"fullAcceptance", &result.fullAcceptance}}) {
        auto it = json.find(member);
        if (it == json.end() || it->is_null()) continue;
        auto binding = SuggestionShortcutBindingSettings::fromJSON(*it);
        if (!binding) return std::nullopt;
        *target = std::move(*binding);
    }
    return result;
}

namespace {

template <typename Entry>
std::optional<std::vector<Entry>> decodeList(std::string_view bytes) {
    auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<Entry> list;
    list.reserve(json.size());
    for (const auto& element : json) {
        auto entry = Entry::fromJSON(element);
        if (!entry) return std::nullopt;
        list.push_back(std::move(*entry));
    }
    return list;
}

template <typename Entry>
nlohmann::json encodeList(const std::vector<Entry>& list) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& entry : list) array.push_back(entry.toJSON());
    return array;
}

}  // namespace

nlohmann::json encodeDisabledAppRules(const std::vector<DisabledApplicationRule>& rules) { return encodeList(rules); }
std::optional<std::vector<DisabledApplicationRule>> decodeDisabledAppRules(std::string_view bytes) {
    return decodeList<DisabledApplicationRule>(bytes);
}
nlohmann::json encodePerAppShortcutOverrides(const std::vector<PerAppShortcutOverride>& overrides) {
    return encodeList(overrides);
}
std::optional<std::vector<PerAppShortcutOverride>> decodePerAppShortcutOverrides(std::string_view bytes) {
    return decodeList<PerAppShortcutOverride>(bytes);
}

const PerAppShortcutOverride* perAppShortcutOverride(const std::optional<std::string>& bundleIdentifier,
                                                     const std::vector<PerAppShortcutOverride>& overrides) {
    if (!bundleIdentifier || bundleIdentifier->empty()) return nullptr;
    for (const auto& entry : overrides) {
        if (entry.bundleIdentifier == *bundleIdentifier) return &entry;
    }
    return nullptr;
}

std::unordered_set<std::string> fullAcceptanceOverrideBundleIdentifiers(
    const std::vector<PerAppShortcutOverride>& overrides) {
    std::unordered_set<std::string> result;
    for (const auto& entry : overrides) {
        if (entry.fullAcceptance) result.insert(entry.bundleIdentifier);
    }
    return result;
}

std::unordered_set<std::string> disabledDomains(const platform::UserDefaults& defaults) {
    auto flag = defaults.object("dravelPerDomainDisableEnabled");
    if (!flag || !defaults.boolValue("dravelPerDomainDisableEnabled")) return {};
    auto stored = defaults.object("dravelDisabledDomains");
    if (!stored || !stored->is_array()) return {};
    std::unordered_set<std::string> result;
    for (const auto& element : *stored) {
        if (!element.is_string()) return {};
        result.insert(element.get<std::string>());
    }
    return result;
}

std::string displayNameOrFallback(std::string_view name, std::string_view fallback) {
    std::string trimmed = identity_text::trimmedWhitespaceAndNewlines(name);
    if (trimmed.empty()) return std::string(fallback);
    return trimmed;
}

bool applicationListOrderLess(std::string_view nameA, std::string_view idA, std::string_view nameB,
                              std::string_view idB, const std::string& locale) {
    const int byName = identity_text::localizedCaseInsensitiveCompare(nameA, nameB, locale);
    if (byName != 0) return byName < 0;
    return idA < idB;
}

template <typename Entry>
bool applicationListOrder(const Entry& a, const Entry& b, const std::string& locale) {
    return applicationListOrderLess(a.displayName, a.bundleIdentifier, b.displayName, b.bundleIdentifier, locale);
}

template <typename Entry>
std::vector<Entry> upserting(const Entry& entry, const std::vector<Entry>& list, const std::string& locale) {
    std::map<std::string, Entry> byIdentifier;
    for (const auto& existing : list) byIdentifier.insert_or_assign(existing.bundleIdentifier, existing);
    byIdentifier.insert_or_assign(entry.bundleIdentifier, entry);
    std::vector<Entry> result;
    result.reserve(byIdentifier.size());
    for (auto& [id, value] : byIdentifier) result.push_back(std::move(value));
    std::stable_sort(result.begin(), result.end(),
                     [&](const Entry& a, const Entry& b) { return applicationListOrder(a, b, locale); });
    return result;
}

template <typename Entry>
std::vector<Entry> normalizedApplicationList(std::vector<Entry> list, const std::string& locale) {
    std::map<std::string, Entry> byIdentifier;
    for (auto& entry : list) {
        std::string id = identity_text::trimmedWhitespaceAndNewlines(entry.bundleIdentifier);
        if (id.empty()) continue;
        entry.displayName = displayNameOrFallback(entry.displayName, id);
        entry.bundleIdentifier = id;
        byIdentifier.insert_or_assign(std::move(id), std::move(entry));  // the later entry wins
    }
    std::vector<Entry> result;
    result.reserve(byIdentifier.size());
    for (auto& [id, value] : byIdentifier) result.push_back(std::move(value));
    std::stable_sort(result.begin(), result.end(),
                     [&](const Entry& a, const Entry& b) { return applicationListOrder(a, b, locale); });
    return result;
}

template bool applicationListOrder(const DisabledApplicationRule&, const DisabledApplicationRule&, const std::string&);
template bool applicationListOrder(const PerAppShortcutOverride&, const PerAppShortcutOverride&, const std::string&);
template std::vector<DisabledApplicationRule> upserting(const DisabledApplicationRule&,
                                                        const std::vector<DisabledApplicationRule>&, const std::string&);
template std::vector<PerAppShortcutOverride> upserting(const PerAppShortcutOverride&,
                                                       const std::vector<PerAppShortcutOverride>&, const std::string&);
template std::vector<DisabledApplicationRule> normalizedApplicationList(std::vector<DisabledApplicationRule>,
                                                                        const std::string&);
template std::vector<PerAppShortcutOverride> normalizedApplicationList(std::vector<PerAppShortcutOverride>,
                                                                       const std::string&);

}  // namespace dravel
