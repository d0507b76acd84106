#include "Dravel/settings/SettingsChanges.h"

#include "Dravel/base/IdentityText.h"

namespace dravel {

platform::Subscription SettingsChanges::subscribeWillChange(std::function<void()> handler) {
    return willChange_.subscribe([handler = std::move(handler)](const SettingsWillChange&) { handler(); });
}

bool SettingsChanges::settingsEqual(const std::string& a, const std::string& b) {
    return identity_text::canonicallyEqual(a, b);
}

bool SettingsChanges::settingsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || identity_text::canonicallyEqual(*a, *b);
}

bool SettingsChanges::settingsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!identity_text::canonicallyEqual(a[i], b[i])) return false;
    }
    return true;
}

bool SettingsChanges::settingsEqual(const SuggestionShortcutBindingSettings& a,
                                    const SuggestionShortcutBindingSettings& b) {
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers && identity_text::canonicallyEqual(a.label, b.label);
}

}  // namespace dravel
