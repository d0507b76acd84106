#include "Dravel/ui/settings/PerAppShortcutsSection.h"

#include "Dravel/input/KeyRecorderView.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/foundation/Text.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/OpenPanel.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>

namespace dravel {

using namespace platform::ui;

std::string PerAppShortcutsSection::title(PerAppShortcutAction action) {
    return action == PerAppShortcutAction::acceptWord ? "Accept Word" : "Accept Entire Suggestion";
}

std::optional<std::string> PerAppShortcutsSection::conflictTitle(const SuggestionShortcutSettingsModel& m,
                                                                 const std::string& bundleIdentifier,
                                                                 PerAppShortcutAction action, std::uint16_t keyCode,
                                                                 ShortcutModifierMask modifiers) {
    if (keyCode == kUnassignedKeyCode) return std::nullopt;
    const SuggestionShortcutBindingSettings key{keyCode, modifiers, {}};
    if (action == PerAppShortcutAction::acceptEntireSuggestion &&
        key.sameKeyCombination(m.acceptanceBinding(bundleIdentifier)))
        return title(PerAppShortcutAction::acceptWord);
    if (action == PerAppShortcutAction::acceptWord && key.sameKeyCombination(m.fullAcceptanceBinding(bundleIdentifier)))
        return title(PerAppShortcutAction::acceptEntireSuggestion);
    if (key.sameKeyCombination(m.globalToggleBinding().get())) return std::string("Toggle Dravel");
    return std::nullopt;
}

void PerAppShortcutsSection::storeKey(SuggestionShortcutSettingsModel& m, const std::string& bundleIdentifier,
                                      const std::string& displayName, PerAppShortcutAction action,
                                      const SuggestionShortcutBindingSettings& binding) {
    SuggestionShortcutBindingSettings stored = binding;
    if (!stored.isAssigned()) stored.modifiers = {};
    auto entry = m.makePerAppShortcutOverride(bundleIdentifier, displayName);
    if (!entry) return;
    (action == PerAppShortcutAction::acceptWord ? entry->acceptance : entry->fullAcceptance) = stored;
    m.upsertPerAppShortcutOverride(*entry);
}

platform::ApplicationIcon PerAppShortcutsSection::applicationIcon(const platform::Workspace& workspace,
                                                                  const std::string& bundleIdentifier) {
    if (auto location = workspace.urlForApplication(bundleIdentifier))
        if (auto icon = workspace.iconForFile(*location)) return icon;
    return workspace.genericApplicationIcon();
}

void PerAppShortcutsSection::chooseApplications(
    OpenPanel* panel, const std::string& prompt, const std::string& message,
    std::function<void(const std::vector<ApplicationBundleMetadata>&)> chosen) {
    if (!panel) return;
    OpenPanelConfiguration configuration;
    configuration.canChooseFiles = true;
    configuration.canChooseDirectories = false;
    configuration.allowsMultipleSelection = true;
    configuration.allowedExtensions = {"app"};
    configuration.prompt = prompt;
    configuration.message = message;
    configuration.directory = "/Applications";
    panel->begin(configuration, [chosen = std::move(chosen)](OpenPanelResult result) {
        if (!result.confirmed) return;
        std::vector<ApplicationBundleMetadata> applications;
        for (const auto& url : result.urls)
            if (auto metadata = ApplicationBundleMetadata::fromBundleURL(url)) applications.push_back(std::move(*metadata));
        chosen(applications);
    });
}

namespace {

// The recorder of an inheriting row. The row keeps it while it exists, and
// a removed row lets it go only on the next turn of the main loop, so the
// recorder's view can stop it on its way out; a new recording starts with
// a fresh one.
struct InheritingRecorderSlot {
    explicit InheritingRecorderSlot(platform::RunLoop& loop) : runLoop(loop) {}
    ~InheritingRecorderSlot() {
        if (controller)
            runLoop.post([released = std::shared_ptr<KeyRecorderController>(std::move(controller))] {});
    }
    platform::RunLoop& runLoop;
    std::unique_ptr<KeyRecorderController> controller;
    bool wasRecording = false;
};

}  // namespace

Node PerAppShortcutsSection::body() const {
    SettingsWindowServices* s = &services;
    auto target = recordingTarget;
    return View("PerAppShortcutsSection", [s, target](ViewContext& ctx) {
        SuggestionShortcutSettingsModel* m = &s->suggestionSettings.shortcuts();
        const auto overrides = ui::observe(ctx, m->perAppShortcutOverrides());
        const SuggestionShortcutBindingSettings globalWord = ui::observe(ctx, m->acceptanceBinding());
        ui::observe(ctx, m->fullAcceptanceShortcut());
        ui::observe(ctx, m->globalToggleBinding());
        const std::optional<RecordingTarget> recording = target.get();

        auto actionRow = [&](const PerAppShortcutOverride& entry, PerAppShortcutAction action) {
            const std::string id = entry.bundleIdentifier;
            const std::string name = entry.displayName;
            const std::string t = title(action);
            const bool word = action == PerAppShortcutAction::acceptWord;
            const auto& own = word ? entry.acceptance : entry.fullAcceptance;
            const SuggestionShortcutBindingSettings effective =
                word ? m->acceptanceBinding(id) : m->fullAcceptanceBinding(id);
            const std::string rowId = "settings.apps.shortcut." + id + "." + (word ? "acceptWord" : "acceptEntireSuggestion");
            const RecordingTarget me{id, action};
            auto store = [m, id, name, action](std::uint16_t k, ShortcutModifierMask mods, const std::string& label) {
                storeKey(*m, id, name, action, {k, mods, label});
            };
            auto disable = [m, id, name, action] {
                storeKey(*m, id, name, action, SuggestionShortcutBindingSettings::unassigned());
            };
            auto conflicts = [m, id, action](std::uint16_t k, ShortcutModifierMask mods) {
                return conflictTitle(*m, id, action, k, mods);
            };
            const std::string clearHelp = "No key will perform " + platform::text::lowercased(t) + " in " + name + ".";
            const std::string g = word ? effective.label : m->fullAcceptanceLabel(id);
            const std::string h = word ? globalWord.label : m->fullAcceptanceLabel(id);

            const bool isRecording = recording == me;
            return View("PerAppShortcutRow", [=](ViewContext& rowCtx) {
                auto& slot = rowCtx.model<InheritingRecorderSlot>(
                    "recorder", [s] { return new InheritingRecorderSlot(s->runLoop); });
                std::vector<Node> parts;
                parts.push_back(Text(t).font(Font::callout()).frame(180, std::nullopt, Alignment::leading()));
                if (!own) {
                    parts.push_back(Text("Uses global (" + g + ")")
                                        .font(Font::caption())
                                        .foregroundStyle(Paint::secondary())
                                        .help("Uses the global shortcut (" + h + "). " +
                                              "Click Change to set a custom key for " + name + ".")
                                        .accessibilityIdentifier(rowId + ".inherited"));
                    if (isRecording) {
                        if (!slot.wasRecording || !slot.controller) {
                            KeyRecorderViewConfiguration rc;
                            rc.onKeyRecorded = [store, target](std::uint16_t k, ShortcutModifierMask mods,
                                                               const std::string& label) {
                                store(k, mods, label);
                                target.set(std::nullopt);
                            };
                            rc.onCancelled = [target] { target.set(std::nullopt); };
                            rc.conflictChecker = conflicts;
                            slot.controller = std::make_unique<KeyRecorderController>(s->keyMonitors, s->runLoop,
                                                                                      std::move(rc));
                        }
                        parts.push_back(KeyRecorderView(*slot.controller));
                    } else {
                        parts.push_back(Button("Change", [target, me] { target.set(me); })
                                            .accessibilityIdentifier(rowId + ".change"));
                        parts.push_back(
                            Button("Disable", disable).help(clearHelp).accessibilityIdentifier(rowId + ".disable"));
                    }
                } else {
                    KeybindRowConfiguration c;
                    c.label = effective.label;
                    c.isBound = effective.isAssigned();
                    c.isRecording = Binding<bool>{[target, me] { return target.get() == me; },
                                                  [target, me](const bool& on) {
                                                      if (on) target.set(me);
                                                      else if (target.get() == me) target.set(std::nullopt);
                                                  }};
                    c.onRecord = store;
                    c.onReset = [m, id, word] {
                        m->clearPerAppShortcutBinding(id, word ? PerAppShortcutKeyPath::acceptance
                                                               : PerAppShortcutKeyPath::fullAcceptance);
                    };
                    c.resetLabel = "Use Global";
                    c.shouldShowReset = true;
                    c.onClear = disable;
                    c.clearLabel = "Disable";
                    c.clearHelp = clearHelp;
                    c.conflictChecker = conflicts;
                    parts.push_back(KeybindRow(std::move(c), s->keyMonitors, s->runLoop));
                }
                slot.wasRecording = isRecording && !own;
                return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 12}, std::move(parts));
            })
                .id(AnyValue(rowId))
                .accessibilityIdentifier(rowId);
        };

        std::vector<Node> content;
        content.push_back(Text("Give a specific app its own accept key, disable an accept action there, or keep "
                               "inheriting the global shortcut from the Shortcuts pane.")
                              .font(Font::caption())
                              .foregroundStyle(Paint::secondary())
                              .lineLimit(std::nullopt)
                              .fixedSize(false, true));
        if (overrides.empty()) {
            content.push_back(Text("No per-app shortcuts. Dravel uses the global accept key everywhere.")
                                  .font(Font::callout())
                                  .foregroundStyle(Paint::secondary())
                                  .accessibilityIdentifier("settings.apps.shortcuts.empty"));
        }
        for (const PerAppShortcutOverride& entry : overrides) {
            const std::string id = entry.bundleIdentifier;
            Node header = HStack(
                HStackProps{.alignment = VerticalAlignment::center, .spacing = 12},
                Image(s->workspace ? applicationIcon(*s->workspace, id) : nullptr)
                    .resizable()
                    .frame(28, 28)
                    .accessibilityHidden(),
                VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2}, Text(entry.displayName),
                       Text(id).font(Font::caption()).foregroundStyle(Paint::secondary())),
                Spacer(),
                Button(Symbol("xmark.circle.fill").foregroundStyle(Paint::secondary()),
                       [m, id, target] {
                           // Removing the card ends its rows' recording.
                           if (auto t = target.get(); t && t->bundleIdentifier == id) target.set(std::nullopt);
                           m->removePerAppShortcutOverride(id);
                       })
                    .buttonStyle(ButtonStyle::borderless)
                    .accessibilityLabel("Remove per-app shortcuts for " + entry.displayName)
                    .help("Remove this app's overrides. Dravel will use the global accept keys here.")
                    .accessibilityIdentifier("settings.apps.shortcut." + id + ".remove"));
            content.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8},
                                     std::move(header), actionRow(entry, PerAppShortcutAction::acceptWord),
                                     actionRow(entry, PerAppShortcutAction::acceptEntireSuggestion))
                                  .padding(Edges::vertical(), 4)
                                  .id(AnyValue(id))
                                  .accessibilityIdentifier("settings.apps.shortcut." + id));
        }
        platform::ui::OpenPanel* panel = s->openPanel;
        content.push_back(Button("Add App\u2026",
                                 [m, panel] {
                                     chooseApplications(
                                         panel, "Add", "Choose apps that should get their own accept shortcut.",
                                         [m](const std::vector<ApplicationBundleMetadata>& applications) {
                                             for (const auto& app : applications)
                                                 if (auto entry = m->makePerAppShortcutOverride(app.bundleIdentifier,
                                                                                                app.displayName))
                                                     m->upsertPerAppShortcutOverride(*entry);
                                         });
                                 })
                              .accessibilityIdentifier("settings.apps.shortcuts.add"));
        return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 10}, std::move(content));
    });
}

}  // namespace dravel
