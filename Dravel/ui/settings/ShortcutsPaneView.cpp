#include "Dravel/ui/settings/ShortcutsPaneView.h"

#include "Dravel/input/KeyRecorderView.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/AcceptanceModePickerView.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <optional>

namespace dravel {

using namespace platform::ui;

std::string ShortcutsPaneView::acceptEntireSuggestionDescription(const FullAcceptanceShortcut& full,
                                                                 const SuggestionShortcutBindingSettings& acceptWord,
                                                                 AcceptanceGranularity granularity) {
    const std::string& a = acceptWord.label;
    if (full.isDoubleTapOfAcceptWord() && acceptWord.isAssigned())
        return "Press " + a + " twice quickly to insert the whole suggestion. " +
               "A single press still inserts the next " +
               (granularity == AcceptanceGranularity::phrase ? "phrase" : "word") + ".";
    if (!acceptWord.isAssigned()) return "Insert the whole remaining suggestion in one keystroke.";
    return "Insert the whole remaining suggestion at once. For a double tap, click Change and press " + a + " twice.";
}

std::string ShortcutsPaneView::tabMovesToNextFieldDescription(const FullAcceptanceShortcut& full,
                                                              const SuggestionShortcutBindingSettings& acceptWord) {
    static constexpr const char* opening =
        "In one-line fields such as form inputs, Tab moves to the next field instead of accepting. Chat apps and "
        "editors keep accepting with Tab. ";
    if (full.isDoubleTapOfAcceptWord() && acceptWord.sameKeyCombination(SuggestionShortcutBindingSettings::tab()))
        return std::string(opening) + "While Accept Entire Suggestion is " + full.displayLabel(acceptWord) + ", " +
               "Tab keeps accepting so the double tap can complete, except in apps with their own " +
               "Accept Entire Suggestion key.";
    return std::string(opening) +
           "Accept Entire Suggestion keeps working on its own key. Only applies while Accept Word is Tab.";
}

namespace {

// A recorded key as a binding; an unassigned key carries no modifiers.
SuggestionShortcutBindingSettings recordedBinding(std::uint16_t keyCode, ShortcutModifierMask modifiers,
                                                  const std::string& label) {
    return {keyCode, keyCode == kUnassignedKeyCode ? ShortcutModifierMask{} : modifiers, label};
}

Node keyRow(SettingsItem item, const char* title, std::string description, const char* symbol, Node keys) {
    return settingsItemAnchor(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                                     SettingsRowLabel{title, std::move(description), std::string(symbol)}.body(),
                                     Spacer(), std::move(keys)),
                              item);
}

}  // namespace

Node ShortcutsPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("ShortcutsPaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel* m = &s->suggestionSettings;
        SuggestionShortcutSettingsModel* keys = &m->shortcuts();
        const SuggestionShortcutBindingSettings acceptWord = ui::observe(ctx, keys->acceptanceBinding());
        const FullAcceptanceShortcut full = ui::observe(ctx, keys->fullAcceptanceShortcut());
        const SuggestionShortcutBindingSettings toggle = ui::observe(ctx, keys->globalToggleBinding());
        const bool tabLeaves = ui::observe(ctx, keys->tabLeavesSingleLineFields());
        const AcceptanceGranularity granularity = ui::observe(ctx, m->acceptanceGranularity());
        auto recordingAction = ctx.state<std::optional<ShortcutAction>>("recordingAction", std::nullopt);

        // Starting one row's recorder ends any other's; a late stop of a row
        // that no longer records leaves the newer one running.
        auto isRecording = [recordingAction](ShortcutAction action) {
            return Binding<bool>{[recordingAction, action] { return recordingAction.get() == action; },
                                 [recordingAction, action](const bool& on) {
                                     if (on) recordingAction.set(action);
                                     else if (recordingAction.get() == action) recordingAction.set(std::nullopt);
                                 }};
        };
        auto conflicts = [keys](ShortcutAction action) -> ShortcutConflictChecker {
            return [keys, action](std::uint16_t keyCode, ShortcutModifierMask modifiers) {
                return keys->conflictingShortcutTitle(keyCode, modifiers, action);
            };
        };
        auto keybind = [s](KeybindRowConfiguration c) { return KeybindRow(std::move(c), s->keyMonitors, s->runLoop); };

        KeybindRowConfiguration acceptWordRow;
        acceptWordRow.label = acceptWord.label;
        acceptWordRow.isBound = acceptWord.isAssigned();
        acceptWordRow.isRecording = isRecording(ShortcutAction::acceptWord);
        acceptWordRow.onRecord = [keys](std::uint16_t k, ShortcutModifierMask mods, const std::string& label) {
            keys->setAcceptanceBinding(recordedBinding(k, mods, label));
        };
        acceptWordRow.onReset = [keys] { keys->resetAcceptanceBinding(); };
        acceptWordRow.shouldShowReset = !keys->isAcceptanceBindingDefault();
        acceptWordRow.onClear = [keys] { keys->clearAcceptanceBinding(); };
        acceptWordRow.clearHelp = "Unbind this shortcut. No key will accept word-by-word.";
        acceptWordRow.conflictChecker = conflicts(ShortcutAction::acceptWord);

        KeybindRowConfiguration fullRow;
        fullRow.label = full.displayLabel(acceptWord);
        fullRow.isBound = full.isKey() ? full.effectiveBinding().isAssigned()
                                       : full.isDoubleTapOfAcceptWord() && acceptWord.isAssigned();
        fullRow.isRecording = isRecording(ShortcutAction::acceptEntireSuggestion);
        fullRow.onRecord = [keys](std::uint16_t k, ShortcutModifierMask mods, const std::string& label) {
            keys->setFullAcceptanceBinding(recordedBinding(k, mods, label));
        };
        fullRow.onReset = [keys] { keys->resetFullAcceptanceShortcut(); };
        fullRow.shouldShowReset = !keys->isFullAcceptanceShortcutDefault();
        fullRow.onClear = [keys] { keys->clearFullAcceptanceShortcut(); };
        fullRow.clearHelp = "Unbind this shortcut. No key will accept the whole suggestion at once.";
        fullRow.conflictChecker = conflicts(ShortcutAction::acceptEntireSuggestion);
        fullRow.doubleTapKey = keys->assignedAcceptanceBinding();
        const std::uint64_t doubleTapIdentity =
            fullRow.doubleTapKey ? (std::uint64_t(fullRow.doubleTapKey->keyCode) << 32) | fullRow.doubleTapKey->modifiers.rawValue
                                 : ~std::uint64_t(0);
        fullRow.onDoubleTapRecorded = [keys] { keys->useDoubleTapForFullAcceptance(); };

        KeybindRowConfiguration toggleRow;
        toggleRow.label = toggle.label;
        toggleRow.isBound = toggle.isAssigned();
        toggleRow.isRecording = isRecording(ShortcutAction::toggleGlimbo);
        toggleRow.onRecord = [keys](std::uint16_t k, ShortcutModifierMask mods, const std::string& label) {
            keys->setGlobalToggleBinding(recordedBinding(k, mods, label));
        };
        toggleRow.shouldShowReset = false;
        toggleRow.onClear = [keys] { keys->setGlobalToggleBinding(SuggestionShortcutBindingSettings::unassigned()); };
        toggleRow.clearHelp = "Unbind this shortcut. No key will toggle Dravel on or off.";
        toggleRow.conflictChecker = conflicts(ShortcutAction::toggleGlimbo);

        Binding<bool> tabBinding{[tabLeaves] { return tabLeaves; },
                                 [keys](const bool& on) { keys->setTabLeavesSingleLineFields(on); }};

        std::vector<Node> sections;
        sections.push_back(Section(
            "Mode", {settingsItemAnchor(AcceptanceModePickerView{*m}.body(), SettingsItem::acceptanceMode)}));
        sections.push_back(Section(
            "Keys",
            {keyRow(SettingsItem::acceptWord, "Accept Word", "Insert the next word of the suggestion.",
                    "arrow.right.to.line", keybind(std::move(acceptWordRow))),
             keyRow(SettingsItem::acceptEntireSuggestion, "Accept Entire Suggestion",
                    acceptEntireSuggestionDescription(full, acceptWord, granularity), "text.insert",
                    // The row's recorder knows the accept-word key it takes a
                    // double tap of: a new accept-word key makes a new row.
                    keybind(std::move(fullRow)).id(AnyValue(doubleTapIdentity))),
             settingsItemAnchor(
                 HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                        SettingsRowLabel{"Tab Moves to Next Field", tabMovesToNextFieldDescription(full, acceptWord),
                                         std::string("arrow.right.to.line.compact")}
                            .body(),
                        Spacer(),
                        Toggle("Tab Moves to Next Field", std::move(tabBinding))
                            .toggleStyle(ToggleStyle::switchStyle)
                            .labelsHidden()),
                 SettingsItem::tabLeavesSingleLineFields),
             keyRow(SettingsItem::toggleGlimbo, "Toggle Dravel",
                    "Turn Dravel on or off globally without opening the menu bar.", "power.circle",
                    keybind(std::move(toggleRow)))}));
        return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body();
    });
}

}  // namespace dravel
