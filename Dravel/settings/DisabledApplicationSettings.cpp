#include "Dravel/settings/DisabledApplicationSettings.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/settings/SuggestionSettingsStore.h"

namespace dravel {

DisabledApplicationSettings::DisabledApplicationSettings(SettingsChanges& changes, const SuggestionSettingsStore& store)
    : changes_(changes), store_(store) {}

void DisabledApplicationSettings::apply(std::vector<DisabledApplicationRule> rules, bool announced) {
    changes_.load(disabledAppRules_, std::move(rules), announced);
}

bool DisabledApplicationSettings::isApplicationDisabled(const std::optional<std::string>& bundleIdentifier) const {
    if (!bundleIdentifier) return false;
    const std::string trimmed = identity_text::trimmedWhitespaceAndNewlines(*bundleIdentifier);
    if (trimmed.empty()) return false;
    for (const auto& rule : disabledAppRules_.get()) {
        if (rule.bundleIdentifier == trimmed) return true;
    }
    return false;
}

void DisabledApplicationSettings::setDisabledAppRules(std::vector<DisabledApplicationRule> rules) {
    changes_.change(disabledAppRules_, std::move(rules), [&] { store_.saveDisabledAppRules(disabledAppRules_.get()); });
}

void DisabledApplicationSettings::addDisabledApplication(const std::string& bundleIdentifier,
                                                         const std::string& displayName) {
    SettingsChanges::Batch batch(changes_);
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(bundleIdentifier);
    if (id.empty()) return;
    DisabledApplicationRule rule{id, displayNameOrFallback(displayName, id)};
    setDisabledAppRules(upserting(rule, disabledAppRules_.get(), store_.collationLocale()));
}

void DisabledApplicationSettings::removeDisabledApplication(const std::optional<std::string>& bundleIdentifier) {
    SettingsChanges::Batch batch(changes_);
    if (!bundleIdentifier) return;
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(*bundleIdentifier);
    if (id.empty()) return;
    auto rules = disabledAppRules_.get();
    std::erase_if(rules, [&](const DisabledApplicationRule& rule) { return rule.bundleIdentifier == id; });
    setDisabledAppRules(std::move(rules));
}

}  // namespace dravel
