#include "Dravel/ui/settings/AppsPaneView.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/PerAppShortcutsSection.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <algorithm>
#include <set>

namespace dravel {

using namespace platform::ui;

std::vector<RunningAppSuggestion> AppsPaneView::loadRunningAppSuggestions(
    const platform::Workspace& workspace, const std::optional<std::string>& ownBundleIdentifier) {
    std::vector<RunningAppSuggestion> suggestions;
    std::set<std::string> seen;
    for (const platform::RunningApplication& app : workspace.runningApplications()) {
        if (app.activationPolicy != platform::ApplicationActivationPolicy::regular) continue;
        if (app.bundleIdentifier == ownBundleIdentifier) continue;  // both missing count as equal
        if (!app.bundleIdentifier || app.bundleIdentifier->empty()) continue;
        if (!seen.insert(*app.bundleIdentifier).second) continue;
        suggestions.push_back({*app.bundleIdentifier, app.localizedName.value_or(*app.bundleIdentifier),
                               app.icon ? app.icon : workspace.genericApplicationIcon()});
    }
    std::stable_sort(suggestions.begin(), suggestions.end(), [](const auto& a, const auto& b) {
        return identity_text::localizedCaseInsensitiveCompare(a.displayName, b.displayName) < 0;
    });
    if (suggestions.size() > maximumSuggestions) suggestions.resize(maximumSuggestions);
    return suggestions;
}

namespace {

Node caption(std::string text) {
    return Text(std::move(text))
        .font(Font::caption())
        .foregroundStyle(Paint::secondary())
        .lineLimit(std::nullopt)
        .fixedSize(false, true);
}

Node icon(const platform::ApplicationIcon& pixels, double size) {
    return Image(pixels).resizable().frame(size, size).accessibilityHidden();
}

}  // namespace

Node AppsPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("AppsPaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel* m = &s->suggestionSettings;
        const auto rules = ui::observe(ctx, m->disabledAppRules());
        const bool terminals = ui::observe(ctx, m->suggestInIntegratedTerminals());
        auto running = ctx.state<std::vector<RunningAppSuggestion>>("runningAppSuggestions", {});
        auto recordingTarget = ctx.state<std::optional<RecordingTarget>>("recordingTarget", std::nullopt);

        std::vector<Node> sections;
        sections.push_back(Section("Per-App Shortcuts", {PerAppShortcutsSection{*s, recordingTarget.binding()}.body()}));

        std::vector<Node> disabled;
        disabled.push_back(settingsItemAnchor(
            caption("Dravel won't autocomplete in these apps. Add an app you can't disable from the menu bar, like a "
                    "launcher that closes the moment it loses focus."),
            SettingsItem::disabledApps));
        if (rules.empty())
            disabled.push_back(Text("No apps are disabled. Dravel is active in every supported field.")
                                   .font(Font::callout())
                                   .foregroundStyle(Paint::secondary())
                                   .accessibilityIdentifier("settings.apps.disabled.empty"));
        for (const DisabledApplicationRule& rule : rules) {
            const std::string id = rule.bundleIdentifier;
            disabled.push_back(
                HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 12},
                       icon(s->workspace ? PerAppShortcutsSection::applicationIcon(*s->workspace, id) : nullptr, 28),
                       VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                              Text(rule.displayName).font(Font::body()),
                              Text(id).font(Font::caption()).foregroundStyle(Paint::secondary())),
                       Spacer(),
                       Button(Symbol("xmark.circle.fill").foregroundStyle(Paint::secondary()),
                              [m, id] { m->removeDisabledApplication(id); })
                           .buttonStyle(ButtonStyle::borderless)
                           .accessibilityLabel("Remove " + rule.displayName)
                           .accessibilityIdentifier("settings.apps.disabled." + id + ".remove"))
                    .id(AnyValue(id))
                    .accessibilityIdentifier("settings.apps.disabled." + id));
        }
        platform::ui::OpenPanel* panel = s->openPanel;
        disabled.push_back(Button("Add App\u2026",
                                  [m, panel] {
                                      PerAppShortcutsSection::chooseApplications(
                                          panel, "Disable", "Choose apps where Dravel should not autocomplete.",
                                          [m](const std::vector<ApplicationBundleMetadata>& applications) {
                                              for (const auto& app : applications)
                                                  m->addDisabledApplication(app.bundleIdentifier, app.displayName);
                                          });
                                  })
                               .accessibilityIdentifier("settings.apps.disabled.add"));
        sections.push_back(Section("Disabled Apps", std::move(disabled)));

        sections.push_back(Section(
            "Integrated Terminals",
            {settingsItemAnchor(
                HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                       SettingsRowLabel{"Suggest in Integrated Terminals",
                                        "Show ghost text in VS Code and Cursor integrated terminals. Off by default so "
                                        "suggestions stay out of shell prompts; the editor and chat in the same window "
                                        "keep suggesting either way.",
                                        std::string("terminal")}
                           .body()
                           .layoutPriority(1),
                       Spacer(),
                       Toggle("Suggest in Integrated Terminals",
                              Binding<bool>{[terminals] { return terminals; },
                                            [m](const bool& on) { m->setSuggestInIntegratedTerminals(on); }})
                           .toggleStyle(ToggleStyle::switchStyle)
                           .labelsHidden()),
                SettingsItem::suggestInIntegratedTerminals)}));

        // Suggestions: the running applications not yet disabled.
        std::vector<Node> buttons;
        for (const RunningAppSuggestion& app : running.get()) {
            const bool isDisabled = std::any_of(rules.begin(), rules.end(), [&](const DisabledApplicationRule& r) {
                return r.bundleIdentifier == app.bundleIdentifier;
            });
            if (isDisabled) continue;
            const std::string id = app.bundleIdentifier, name = app.displayName;
            buttons.push_back(Button(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                                            icon(app.icon, 20), Text(name), Spacer(),
                                            Symbol("plus.circle").foregroundStyle(Paint::secondary()))
                                         .contentShape(Shape::rectangle()),
                                     [m, id, name] { m->addDisabledApplication(id, name); })
                                  .buttonStyle(ButtonStyle::plain)
                                  .accessibilityLabel(name)
                                  .accessibilityIdentifier("settings.apps.suggestion." + id));
        }
        if (!buttons.empty())
            sections.push_back(Section(
                "Suggestions", {caption("Currently running apps you can disable with one click."),
                                VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8},
                                       std::move(buttons))}));

        platform::Workspace* workspace = s->workspace;
        const auto own = s->ownBundleIdentifier;
        return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body().onAppear([running, workspace, own] {
            if (workspace) running.set(loadRunningAppSuggestions(*workspace, own));
        });
    });
}

}  // namespace dravel
