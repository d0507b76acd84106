#include "Dravel/onboarding/ui/WelcomeKeybindStepView.h"

#include "Dravel/input/KeyRecorderView.h"
#include "Dravel/input/SystemInlinePredictionMonitor.h"
#include "Dravel/onboarding/ui/OnboardingKeycapHero.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"

#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>
#include <optional>

namespace dravel {

using namespace platform::ui;

namespace {

struct KeyBindingRow {
    ShortcutAction action;
    const char* title;
    std::string keycap;
    std::function<void()> reset;  // none: no Reset
    std::function<void()> clear;  // none: no Clear
    std::function<void(const SuggestionShortcutBindingSettings&)> record;
    std::optional<SuggestionShortcutBindingSettings> doubleTapKey;
    std::function<void()> recordDoubleTap;
    int revealIndex = 0;
};

// The recorder of one row, alive only while the row records; the conflict
// checker and the callbacks act on the settings model's shortcuts.
Node rowRecorder(std::shared_ptr<const KeyBindingRow> row, SuggestionShortcutSettingsModel* m,
                 LocalKeyEventMonitors* monitors, platform::RunLoop* runLoop,
                 State<std::optional<ShortcutAction>> recording) {
    return View("OnboardingKeyRecorder", [row, m, monitors, runLoop, recording](ViewContext& ctx) {
        // Shared with the recorder's disappear action, which stops it after
        // this view's state is gone.
        auto& controller = ctx.model<std::shared_ptr<KeyRecorderController>>("recorder", [&] {
            KeyRecorderViewConfiguration c;
            auto stop = [recording, action = row->action] {
                if (recording.get() == action) recording.set(std::nullopt);
            };
            c.onKeyRecorded = [row, stop](std::uint16_t key, ShortcutModifierMask modifiers, const std::string& label) {
                row->record({key, key == kUnassignedKeyCode ? ShortcutModifierMask{} : modifiers, label});
                stop();
            };
            c.onCancelled = stop;
            c.conflictChecker = [m, action = row->action](std::uint16_t key, ShortcutModifierMask modifiers) {
                return m->conflictingShortcutTitle(key, modifiers, action);
            };
            c.doubleTapKey = row->doubleTapKey;
            if (row->recordDoubleTap)
                c.onDoubleTapRecorded = [row, stop] {
                    row->recordDoubleTap();
                    stop();
                };
            return new std::shared_ptr<KeyRecorderController>(
                std::make_shared<KeyRecorderController>(*monitors, *runLoop, std::move(c)));
        });
        return KeyRecorderView(*controller).onDisappear([kept = controller] {});
    });
}

}  // namespace

std::string WelcomeKeybindStepView::rowIdentifier(ShortcutAction action) {
    switch (action) {
        case ShortcutAction::acceptWord: return "onboarding.keybind.acceptWord";
        case ShortcutAction::acceptEntireSuggestion: return "onboarding.keybind.acceptEntireSuggestion";
        case ShortcutAction::toggleGlimbo: return "onboarding.keybind.toggle";
    }
    return "onboarding.keybind";
}

std::string WelcomeKeybindStepView::fullAcceptanceLabel(const FullAcceptanceShortcut& full,
                                                        const SuggestionShortcutBindingSettings& acceptWord) {
    if (full.isKey()) return full.effectiveBinding().label;
    if (full.isDoubleTapOfAcceptWord() && acceptWord.isAssigned()) return acceptWord.label + " " + acceptWord.label;
    return "None";
}

Node WelcomeKeybindStepView::body() const {
    auto step = std::make_shared<const WelcomeKeybindStepView>(*this);
    return View("WelcomeKeybindStepView", [step](ViewContext& ctx) {
        SuggestionShortcutSettingsModel* m = &step->suggestionSettings.shortcuts();
        const SuggestionShortcutBindingSettings acceptWord = ui::observe(ctx, m->acceptanceBinding());
        const FullAcceptanceShortcut full = ui::observe(ctx, m->fullAcceptanceShortcut());
        const SuggestionShortcutBindingSettings toggle = ui::observe(ctx, m->globalToggleBinding());
        auto recording = ctx.state<std::optional<ShortcutAction>>("recordingAction", std::nullopt);
        auto& monitor = ctx.model<std::unique_ptr<SystemInlinePredictionMonitor>>("inlinePrediction", [step] {
            return new std::unique_ptr<SystemInlinePredictionMonitor>(
                step->makeInlinePredictionMonitor ? step->makeInlinePredictionMonitor() : nullptr);
        });
        const bool systemPredictions = monitor && ui::observe(ctx, monitor->isEnabledPublisher());

        std::vector<KeyBindingRow> bindingRows;
        bindingRows.push_back({ShortcutAction::acceptWord, "Accept word", acceptWord.label,
                         m->isAcceptanceBindingDefault() ? std::function<void()>() : [m] { m->resetAcceptanceBinding(); },
                         acceptWord.isAssigned() ? std::function<void()>([m] { m->clearAcceptanceBinding(); })
                                                 : std::function<void()>(),
                         [m](const SuggestionShortcutBindingSettings& b) { m->setAcceptanceBinding(b); },
                         std::nullopt, {}, 2});
        const bool fullClearable = (full.isKey() && full.effectiveBinding().isAssigned()) ||
                                   (full.isDoubleTapOfAcceptWord() && acceptWord.isAssigned());
        bindingRows.push_back({ShortcutAction::acceptEntireSuggestion, "Accept entire suggestion",
                         fullAcceptanceLabel(full, acceptWord),
                         m->isFullAcceptanceShortcutDefault() ? std::function<void()>()
                                                              : [m] { m->resetFullAcceptanceShortcut(); },
                         fullClearable ? std::function<void()>([m] { m->clearFullAcceptanceShortcut(); })
                                       : std::function<void()>(),
                         [m](const SuggestionShortcutBindingSettings& b) { m->setFullAcceptanceBinding(b); },
                         m->assignedAcceptanceBinding(), [m] { m->useDoubleTapForFullAcceptance(); }, 3});
        bindingRows.push_back({ShortcutAction::toggleGlimbo, "Toggle Dravel", toggle.label, {},
                         toggle.isAssigned() ? std::function<void()>([m] {
                             m->setGlobalToggleBinding(SuggestionShortcutBindingSettings::unassigned());
                         })
                                             : std::function<void()>(),
                         [m](const SuggestionShortcutBindingSettings& b) { m->setGlobalToggleBinding(b); },
                         std::nullopt, {}, 4});

        std::vector<Node> rows;
        for (auto& bindingRow : bindingRows) {
            auto row = std::make_shared<const KeyBindingRow>(std::move(bindingRow));
            const std::string id = rowIdentifier(row->action);
            std::vector<Node> items;
            items.push_back(Text(row->title)
                                .font(Font::system(14, FontWeight::medium, FontDesign::rounded))
                                .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()}));
            items.push_back(KeycapView(row->keycap, 13, 44).accessibilityIdentifier(id + ".keycap"));
            if (recording.get() == row->action) {
                // A recorder made for another accept-word key would take the
                // wrong key's double tap: a new key makes a new recorder.
                const std::uint64_t doubleTapIdentity =
                    row->doubleTapKey ? (std::uint64_t(row->doubleTapKey->keyCode) << 32) |
                                            row->doubleTapKey->modifiers.rawValue
                                      : ~std::uint64_t(0);
                items.push_back(rowRecorder(row, m, &step->keyMonitors, &step->runLoop, recording)
                                    .id(AnyValue(doubleTapIdentity)));
            } else {
                items.push_back(Button("Change", [recording, action = row->action] { recording.set(action); })
                                    .accessibilityIdentifier(id + ".change"));
            }
            if (row->reset) items.push_back(Button("Reset", row->reset).accessibilityIdentifier(id + ".reset"));
            if (row->clear) items.push_back(Button("Clear", row->clear).accessibilityIdentifier(id + ".clear"));
            rows.push_back(onboardingReveal(
                onboardingCard(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10}, std::move(items))
                                   .controlSize(ControlSize::small)
                                   .padding(Edges::horizontal(), 14)
                                   .padding(Edges::vertical(), 11),
                               12)
                    .accessibilityIdentifier(id),
                row->revealIndex));
        }
        if (systemPredictions)
            rows.push_back(onboardingReveal(InlinePredictionCallout{step->openKeyboardSettings}.body(), 5));

        return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 24},
                      onboardingReveal(OnboardingKeycapHero{acceptWord.label}.body(), 0),
                      onboardingReveal(VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 8},
                                              Text("Learn your keys")
                                                  .font(Font::system(26, FontWeight::bold, FontDesign::rounded)),
                                              Text("Accept suggestions without leaving the keyboard.\nYou can change "
                                                   "these anytime in Settings.")
                                                  .font(Font::system(14, FontWeight::regular, FontDesign::rounded))
                                                  .foregroundStyle(Paint::secondary())
                                                  .multilineTextAlignment(HorizontalAlignment::center)),
                                       1),
                      VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 10}, std::move(rows))
                          .frame(mod::FlexFrame{.maxWidth = 480}));
    });
}

}  // namespace dravel
