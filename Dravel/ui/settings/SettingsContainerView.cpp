#include "Dravel/ui/settings/SettingsContainerView.h"

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/AboutPaneView.h"
#include "Dravel/ui/settings/AppearancePaneView.h"
#include "Dravel/ui/settings/AppsPaneView.h"
#include "Dravel/ui/settings/ContextPaneView.h"
#include "Dravel/ui/settings/EmojiPaneView.h"
#include "Dravel/ui/settings/EngineAndModelPaneView.h"
#include "Dravel/ui/settings/GeneralPaneView.h"
#include "Dravel/ui/settings/HomePaneView.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsNavigationModel.h"
#include "Dravel/ui/settings/PermissionsPaneView.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsSidebarView.h"
#include "Dravel/ui/settings/ShortcutsPaneView.h"
#include "Dravel/ui/settings/WritingPaneView.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

namespace dravel {

using namespace platform::ui;

namespace {

Node paneNotInBuild(SettingsCategory c) {
    return SettingsPaneScaffold{SettingsPaneCallout{SettingsPaneCallout::Tone::info,
                                                    std::string(title(c)) + " settings are not part of this build."},
                                {}}
        .body();
}

// Keeps the selected category in the user defaults.
struct SelectionPersistence {
    platform::Subscription subscription;
};

}  // namespace

std::string SettingsContainerView::navigationTitle(SettingsCategory selection) {
    constexpr std::string_view settings = "Dravel Settings";
    if (selection == SettingsCategory::home) return std::string(settings);
    return std::string(title(selection)) + " \u2014 " + std::string(settings);
}

SettingsAttentionEvaluator::Inputs SettingsContainerView::attentionInputs(const SettingsWindowServices& s) {
    SettingsAttentionEvaluator::Inputs inputs;
    inputs.permissionsGranted = s.permissionManager.hasRequiredPermissions();
    inputs.selectedEngine = s.suggestionSettings.selectedEngine().get();
    inputs.foundationModelAvailable = s.foundationModelAvailabilityService.state().get().isAvailable;
    const auto& runtime = s.runtimeModel.state().get();
    if (runtime.kind == RuntimeBootstrapState::Kind::failed) inputs.llamaRuntimeFailedReason = runtime.message;
    if (auto configuration = makeEndpointConfiguration(s.suggestionSettings); !configuration)
        inputs.endpointConfigurationError = configuration.error().description();
    const auto& phase = s.openAICompatibleConnectionModel.phase().get();
    if (phase.kind == OpenAICompatibleConnectionModel::Phase::Kind::failed)
        inputs.endpointConnectionFailedReason = phase.message;
    return inputs;
}

Node SettingsContainerView::body() const {
    auto services = this->services;
    return View("SettingsContainerView", [services](ViewContext& ctx) {
        SettingsWindowServices& s = *services;
        auto& navigation = ctx.model<SettingsNavigationModel>(
            navigationModelName, [&] { return new SettingsNavigationModel(s.runLoop); });
        const SettingsCategory selection = ctx.read(navigation.selection);
        const auto highlighted = ctx.read(navigation.highlightedItem);
        // Everything the attention set and the panes read.
        ctx.observe(s.permissionManager.objectWillChange);
        ui::observe(ctx, s.suggestionSettings.selectedEngine());
        ui::observe(ctx, s.suggestionSettings.openAICompatibleBaseURL());
        ui::observe(ctx, s.suggestionSettings.openAICompatibleModelName());
        ctx.read(const_cast<platform::Published<FoundationModelAvailabilityState>&>(
            s.foundationModelAvailabilityService.state()));
        ctx.read(s.runtimeModel.state());
        ctx.read(const_cast<platform::Published<OpenAICompatibleConnectionModel::Phase>&>(
            s.openAICompatibleConnectionModel.phase()));
        const auto attention = SettingsAttentionEvaluator::categoriesNeedingAttention(attentionInputs(s));

        ctx.model<SelectionPersistence>("selectionPersistence", [&] {
            auto* p = new SelectionPersistence();
            p->subscription = navigation.selection.subscribe(
                [&defaults = s.userDefaults](const SettingsCategory& c) {
                    defaults.setString(selectedCategoryKey, std::string(rawValue(c)));
                },
                false);
            return p;
        });

        if (Window* window = ctx.window(); window && window->title() != navigationTitle(selection))
            window->setTitle(navigationTitle(selection));

        Node pane;
        switch (selection) {
        case SettingsCategory::shortcuts: pane = ShortcutsPaneView{s}.body(); break;
        case SettingsCategory::home:
            pane = HomePaneView{s, navigation, attention}.body();
            break;
        case SettingsCategory::general: pane = GeneralPaneView{s}.body(); break;
        case SettingsCategory::writing: pane = WritingPaneView{s}.body(); break;
        case SettingsCategory::engineAndModel:
            if (EngineAndModelPaneView::isAvailable(s)) pane = EngineAndModelPaneView{s}.body();
            else pane = paneNotInBuild(selection);
            break;
        case SettingsCategory::appearance: pane = AppearancePaneView{s}.body(); break;
        case SettingsCategory::apps: pane = AppsPaneView{s}.body(); break;
        case SettingsCategory::emoji: pane = EmojiPaneView{s}.body(); break;
        case SettingsCategory::context: pane = ContextPaneView{s}.body(); break;
        case SettingsCategory::permissions: pane = PermissionsPaneView{s}.body(); break;
        case SettingsCategory::about: pane = AboutPaneView{s}.body(); break;
        default:
            if (auto it = s.panes.find(selection); it != s.panes.end() && it->second) pane = it->second();
            else pane = paneNotInBuild(selection);
            break;
        }
        pane = std::move(pane)
                   .frame(mod::FlexFrame{.maxWidth = infinity, .maxHeight = infinity})
                   .id(AnyValue(selection))
                   .accessibilityIdentifier("settings.pane." + std::string(rawValue(selection)));

        SettingsNavigationModel* nav = &navigation;
        return ZStack(Alignment{HorizontalAlignment::leading, VerticalAlignment::top},
                      Button("", [nav] { nav->requestSearchFocus(); })
                          .keyboardShortcut("f", KeyModifier::command)
                          .opacity(0)
                          .frame(0, 0)
                          .accessibilityHidden(),
                      HStack(HStackProps{.spacing = 0},
                             SettingsSidebarView{navigation, attention, s.onQuit, s.versionLabel}.body().frame(
                                 340, std::nullopt),
                             Divider(), std::move(pane)))
            .environment(settingsHighlightedItemKey, AnyValue(highlighted))
            .frame(mod::FlexFrame{.maxWidth = infinity, .minHeight = 560, .maxHeight = infinity})
            .onAppear([nav, services] {
                auto stored = services->userDefaults.string(selectedCategoryKey).value_or("home");
                nav->selection.setIfChanged(settingsCategoryFromStored(stored));
                services->permissionManager.refresh();
            });
    });
}

}  // namespace dravel
