#include "Dravel/settings/SuggestionShortcutSettingsModel.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/settings/SuggestionSettingsStore.h"

#include <algorithm>

namespace dravel {

std::string_view title(ShortcutAction action) {
    switch (action) {
        case ShortcutAction::acceptWord: return "Accept Word";
        case ShortcutAction::acceptEntireSuggestion: return "Accept Entire Suggestion";
        case ShortcutAction::toggleGlimbo: return "Toggle Dravel";
    }
    return "";
}

SuggestionShortcutSettingsModel::SuggestionShortcutSettingsModel(SettingsChanges& changes,
                                                                 const SuggestionSettingsStore& store)
    : changes_(changes), store_(store) {}

void SuggestionShortcutSettingsModel::apply(const SuggestionShortcutSettings& shortcuts, bool announced) {
    changes_.load(acceptanceBinding_, shortcuts.acceptance, announced);
    changes_.load(fullAcceptanceShortcut_, shortcuts.fullAcceptance, announced);
    changes_.load(globalToggleBinding_, shortcuts.globalToggle, announced);
    changes_.load(perAppShortcutOverrides_, shortcuts.perAppOverrides, announced);
    changes_.load(tabLeavesSingleLineFields_, shortcuts.tabLeavesSingleLineFields, announced);
}

SuggestionShortcutSettings SuggestionShortcutSettingsModel::settingsData() const {
    return {acceptanceBinding_.get(), fullAcceptanceShortcut_.get(), globalToggleBinding_.get(),
            perAppShortcutOverrides_.get(), tabLeavesSingleLineFields_.get()};
}

// ---- Global bindings ------------------------------------------------------------------------

void SuggestionShortcutSettingsModel::applyAcceptPair(SuggestionShortcutBindingSettings acceptance,
                                                      FullAcceptanceShortcut full) {
    if (!(full == fullAcceptanceShortcut_.get())) {
        changes_.announce(fullAcceptanceShortcut_, std::move(full));
        store_.saveFullAcceptanceShortcut(fullAcceptanceShortcut_.get());
    }
    if (!(acceptance == acceptanceBinding_.get())) {
        changes_.announce(acceptanceBinding_, std::move(acceptance));
        store_.saveAcceptanceBinding(acceptanceBinding_.get());
    }
}

void SuggestionShortcutSettingsModel::setAcceptanceBinding(const SuggestionShortcutBindingSettings& binding) {
    Batch batch(changes_);
    auto acceptance = acceptanceBinding_.get();
    auto full = fullAcceptanceShortcut_.get();
    if (binding == acceptance) return;
    if (auto f = full.binding(); f && f->sameKeyCombination(binding) && f->keyCode != kUnassignedKeyCode) {
        full = FullAcceptanceShortcut::unbound();
    }
    applyAcceptPair(binding, full);
}

void SuggestionShortcutSettingsModel::resetAcceptanceBinding() {
    Batch batch(changes_);
    const auto tab = SuggestionShortcutBindingSettings::tab();
    auto full = fullAcceptanceShortcut_.get();
    if (acceptanceBinding_.get() == tab) return;
    if (auto f = full.binding(); f && f->sameKeyCombination(tab)) full = FullAcceptanceShortcut::unbound();
    applyAcceptPair(tab, full);
}

void SuggestionShortcutSettingsModel::clearAcceptanceBinding() {
    Batch batch(changes_);
    auto full = fullAcceptanceShortcut_.get();
    if (full.isDoubleTapOfAcceptWord()) full = FullAcceptanceShortcut::unbound();
    applyAcceptPair(SuggestionShortcutBindingSettings::unassigned(), full);
}

void SuggestionShortcutSettingsModel::setFullAcceptanceBinding(const SuggestionShortcutBindingSettings& binding) {
    Batch batch(changes_);
    auto acceptance = acceptanceBinding_.get();
    auto full = fullAcceptanceShortcut_.get();
    if (!binding.isAssigned()) {
        if (full.isKey()) full = FullAcceptanceShortcut::unbound();
        applyAcceptPair(acceptance, full);
        return;
    }
    if (auto f = full.binding(); f && *f == binding) return;
    if (acceptance.sameKeyCombination(binding)) acceptance = SuggestionShortcutBindingSettings::unassigned();
    applyAcceptPair(acceptance, FullAcceptanceShortcut::key(binding));
}

void SuggestionShortcutSettingsModel::resetFullAcceptanceShortcut() {
    Batch batch(changes_);
    const auto grave = SuggestionShortcutBindingSettings::graveAccent();
    auto acceptance = acceptanceBinding_.get();
    if (auto f = fullAcceptanceShortcut_.get().binding(); f && *f == grave) return;
    if (acceptance.sameKeyCombination(grave)) acceptance = SuggestionShortcutBindingSettings::unassigned();
    applyAcceptPair(acceptance, FullAcceptanceShortcut::key(grave));
}

void SuggestionShortcutSettingsModel::clearFullAcceptanceShortcut() {
    Batch batch(changes_);
    auto full = FullAcceptanceShortcut::unbound();
    applyAcceptPair(acceptanceBinding_.get(), full);
}

void SuggestionShortcutSettingsModel::useDoubleTapForFullAcceptance() {
    Batch batch(changes_);
    if (!acceptanceBinding_.get().isAssigned()) return;
    applyAcceptPair(acceptanceBinding_.get(), FullAcceptanceShortcut::doubleTapOfAcceptWord());
}

void SuggestionShortcutSettingsModel::setGlobalToggleBinding(const SuggestionShortcutBindingSettings& binding) {
    Batch batch(changes_);
    changes_.change(globalToggleBinding_, binding, [&] { store_.saveGlobalToggleBinding(globalToggleBinding_.get()); });
}

void SuggestionShortcutSettingsModel::setTabLeavesSingleLineFields(bool value) {
    Batch batch(changes_);
    changes_.change(tabLeavesSingleLineFields_, value, [&] {
        store_.writeBool(settings_keys::tabLeavesSingleLineFields, tabLeavesSingleLineFields_.get());
    });
}

bool SuggestionShortcutSettingsModel::isAcceptanceBindingDefault() const {
    const auto& b = acceptanceBinding_.get();
    return b.keyCode == 48 && b.modifiers.isEmpty();
}

bool SuggestionShortcutSettingsModel::isFullAcceptanceShortcutDefault() const {
    return fullAcceptanceShortcut_.get().isDefault();
}

std::optional<SuggestionShortcutBindingSettings> SuggestionShortcutSettingsModel::assignedAcceptanceBinding() const {
    if (acceptanceBinding_.get().isAssigned()) return acceptanceBinding_.get();
    return std::nullopt;
}

// ---- Effective bindings ---------------------------------------------------------------------

SuggestionShortcutBindingSettings SuggestionShortcutSettingsModel::acceptanceBinding(
    const std::optional<std::string>& bundleIdentifier) const {
    const auto* entry = dravel::perAppShortcutOverride(bundleIdentifier, perAppShortcutOverrides_.get());
    if (entry && entry->acceptance) return *entry->acceptance;
    return acceptanceBinding_.get();
}

SuggestionShortcutBindingSettings SuggestionShortcutSettingsModel::fullAcceptanceBinding(
    const std::optional<std::string>& bundleIdentifier) const {
    const auto* entry = dravel::perAppShortcutOverride(bundleIdentifier, perAppShortcutOverrides_.get());
    if (entry && entry->fullAcceptance) return *entry->fullAcceptance;
    return fullAcceptanceShortcut_.get().effectiveBinding();
}

std::string SuggestionShortcutSettingsModel::fullAcceptanceLabel(
    const std::optional<std::string>& bundleIdentifier) const {
    const auto full = fullAcceptanceBinding(bundleIdentifier);
    if (fullAcceptanceShortcut_.get().isDoubleTapOfAcceptWord() && !full.isAssigned()) {
        const auto acceptance = acceptanceBinding(bundleIdentifier);
        if (acceptance.isAssigned()) return acceptance.label + " " + acceptance.label;
    }
    return full.label;
}

std::optional<std::string> SuggestionShortcutSettingsModel::acceptanceKeyLabel(
    const std::optional<std::string>& bundleIdentifier) const {
    const auto acceptance = acceptanceBinding(bundleIdentifier);
    if (acceptance.isAssigned()) return acceptance.label;
    const auto full = fullAcceptanceBinding(bundleIdentifier);
    if (full.isAssigned()) return full.label;
    return std::nullopt;
}

std::optional<std::string> SuggestionShortcutSettingsModel::conflictingShortcutTitle(std::uint16_t keyCode,
                                                                                     ShortcutModifierMask modifiers,
                                                                                     ShortcutAction action) const {
    if (keyCode == kUnassignedKeyCode) return std::nullopt;
    for (ShortcutAction other : kAllShortcutActions) {
        if (other == action) continue;
        SuggestionShortcutBindingSettings binding;
        switch (other) {
            case ShortcutAction::acceptWord: binding = acceptanceBinding_.get(); break;
            case ShortcutAction::acceptEntireSuggestion: binding = fullAcceptanceShortcut_.get().effectiveBinding(); break;
            case ShortcutAction::toggleGlimbo: binding = globalToggleBinding_.get(); break;
        }
        if (binding.keyCode == keyCode && binding.modifiers == modifiers) return std::string(title(other));
    }
    return std::nullopt;
}

// ---- Per-application overrides ---------------------------------------------------------------

void SuggestionShortcutSettingsModel::setPerAppShortcutOverrides(std::vector<PerAppShortcutOverride> overrides) {
    changes_.change(perAppShortcutOverrides_, std::move(overrides),
                    [&] { store_.savePerAppShortcutOverrides(perAppShortcutOverrides_.get()); });
}

std::optional<PerAppShortcutOverride> SuggestionShortcutSettingsModel::perAppShortcutOverride(
    const std::string& bundleIdentifier) const {
    for (const auto& entry : perAppShortcutOverrides_.get()) {
        if (entry.bundleIdentifier == bundleIdentifier) return entry;
    }
    return std::nullopt;
}

std::optional<PerAppShortcutOverride> SuggestionShortcutSettingsModel::makePerAppShortcutOverride(
    const std::string& bundleIdentifier, const std::string& displayName) const {
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(bundleIdentifier);
    if (id.empty()) return std::nullopt;
    std::string name = displayNameOrFallback(displayName, id);
    if (auto existing = perAppShortcutOverride(id)) {
        existing->displayName = std::move(name);
        return existing;
    }
    return PerAppShortcutOverride{id, std::move(name), std::nullopt, std::nullopt};
}

void SuggestionShortcutSettingsModel::upsertPerAppShortcutOverride(const PerAppShortcutOverride& entry) {
    Batch batch(changes_);
    // The list never holds a blank or untrimmed identifier.
    PerAppShortcutOverride normalized = entry;
    normalized.bundleIdentifier = identity_text::trimmedWhitespaceAndNewlines(entry.bundleIdentifier);
    if (normalized.bundleIdentifier.empty()) return;
    normalized.displayName = displayNameOrFallback(entry.displayName, normalized.bundleIdentifier);
    setPerAppShortcutOverrides(upserting(normalized, perAppShortcutOverrides_.get(), store_.collationLocale()));
}

void SuggestionShortcutSettingsModel::clearPerAppShortcutBinding(const std::string& bundleIdentifier,
                                                                 PerAppShortcutKeyPath keyPath) {
    Batch batch(changes_);
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(bundleIdentifier);
    if (id.empty()) return;
    auto existing = perAppShortcutOverride(id);
    if (!existing) return;
    if (keyPath == PerAppShortcutKeyPath::acceptance) {
        existing->acceptance.reset();
    } else {
        existing->fullAcceptance.reset();
    }
    setPerAppShortcutOverrides(upserting(*existing, perAppShortcutOverrides_.get(), store_.collationLocale()));
}

void SuggestionShortcutSettingsModel::removePerAppShortcutOverride(const std::optional<std::string>& bundleIdentifier) {
    Batch batch(changes_);
    if (!bundleIdentifier) return;
    const std::string id = identity_text::trimmedWhitespaceAndNewlines(*bundleIdentifier);
    if (id.empty()) return;
    auto overrides = perAppShortcutOverrides_.get();
    std::erase_if(overrides, [&](const PerAppShortcutOverride& entry) { return entry.bundleIdentifier == id; });
    setPerAppShortcutOverrides(std::move(overrides));
}

}  // namespace dravel
