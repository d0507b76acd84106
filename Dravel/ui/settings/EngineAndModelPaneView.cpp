#include "Dravel/ui/settings/EngineAndModelPaneView.h"

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"
#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/EndpointSectionsView.h"
#include "Dravel/ui/settings/EnginePaneRow.h"
#include "Dravel/ui/settings/LocalModelSectionsView.h"
#include "Dravel/ui/settings/PowerSectionView.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <algorithm>
#include <filesystem>

namespace dravel {

using namespace platform::ui;
using Phase = OpenAICompatibleConnectionModel::Phase;

namespace {

const FoundationModelAvailabilityState& readAvailability(ViewContext& ctx, FoundationModelAvailabilityService& service) {
    return ctx.read(const_cast<platform::Published<FoundationModelAvailabilityState>&>(service.state()));
}

std::optional<std::string> endpointConfigurationError(const SuggestionSettingsModel& settings) {
    auto configuration = makeEndpointConfiguration(settings);
    if (!configuration) return configuration.error().description();
    if (configuration->modelName().empty()) return OpenAICompatibleEndpointError::emptyModelName().description();
    return std::nullopt;
}

// Starts a connection on the main thread, unless one has run or runs.
void connectWhenIdle(SettingsWindowServices& s, const EndpointKeyDraft& key) {
    if (s.openAICompatibleConnectionModel.phase().get().kind != Phase::Kind::idle) return;
    s.runLoop.post([&settings = s.suggestionSettings, &connection = s.openAICompatibleConnectionModel,
                    store = s.endpointCredentialStore, key] {
        EndpointSectionsView::connectEndpoint(settings, connection, *store, key);
    });
}

Node toggle(const char* title, bool value, std::function<void(bool)> set) {
    return Toggle(title, Binding<bool>{[value] { return value; }, [set](const bool& v) { set(v); }})
        .toggleStyle(ToggleStyle::switchStyle)
        .labelsHidden();
}

Node appleIntelligenceSection(ViewContext& ctx, SettingsWindowServices& s) {
    SuggestionSettingsModel& m = s.suggestionSettings;
    RuntimeBootstrapModel& runtime = s.runtimeModel;
    const auto& availability = readAvailability(ctx, s.foundationModelAvailabilityService);
    const bool fallback = ui::observe(ctx, m.isAppleLanguageFallbackEnabled());
    const bool keepLoaded = ui::observe(ctx, m.keepsFallbackModelLoaded());
    const bool byPower = ui::observe(ctx, m.isPowerBasedModelSwitchingEnabled());
    const auto& models = ctx.read(runtime.availableModels());
    const auto selected = ctx.read(runtime.selectedModelFilename());

    std::vector<Node> rows;
    rows.push_back(EnginePaneRow{SettingsItem::appleIntelligenceAvailability,
                                 {"Availability",
                                  "Whether this Mac can run Apple Intelligence. Requires a supported Apple Silicon Mac "
                                  "with Apple Intelligence turned on in System Settings.",
                                  std::string("apple.logo")},
                                 Text(availability.isAvailable ? "Apple Intelligence is available." : availability.message)
                                     .foregroundStyle(availability.isAvailable ? Color::green_() : Color::orange())
                                     .multilineTextAlignment(HorizontalAlignment::trailing)
                                     .lineLimit(std::nullopt)
                                     .fixedSize(false, true)
                                     .accessibilityIdentifier("settings.engine.appleIntelligence.availability")}
                       .body());
    const std::string modelName =
        selected ? DownloadableRuntimeModel::displayNameForFilename(*selected) : std::string("your Open Source model");
    rows.push_back(EnginePaneRow{SettingsItem::appleLanguageFallback,
                                 {"Fall Back to Open Source Model",
                                  "When Apple Intelligence doesn't support the language you're writing in, suggest "
                                  "with " +
                                      modelName + " instead. Turn off to get no suggestion in those languages.",
                                  std::string("arrow.triangle.branch")},
                                 toggle("Fall Back to Open Source Model", fallback,
                                        [&m](bool on) { m.setAppleLanguageFallbackEnabled(on); })}
                       .body());
    rows.push_back(EnginePaneRow{SettingsItem::keepFallbackModelLoaded,
                                 {"Keep Fallback Model Loaded",
                                  "Load the fallback model in advance so its first suggestion doesn't wait for it to "
                                  "load. Uses the model's memory (up to several GB) while Apple Intelligence is "
                                  "selected.",
                                  std::string("memorychip")},
                                 toggle("Keep Fallback Model Loaded", keepLoaded,
                                        [&m](bool on) { m.setKeepsFallbackModelLoaded(on); })
                                     .disabled(!fallback)}
                       .body());
    if (!models.empty()) {
        const bool listed = selected && std::ranges::any_of(models, [&](const auto& o) { return o.filename == *selected; });
        const std::string shown = listed ? *selected : std::string();
        std::vector<Node> options;
        if (!listed) options.push_back(Text("None").tag(AnyValue(std::string())));
        for (const auto& model : models)
            options.push_back(
                Text(DownloadableRuntimeModel::displayNameForFilename(model.filename)).tag(AnyValue(model.filename)));
        Binding<std::string> selection{[shown] { return shown; },
                                       [&m, &runtime](const std::string& filename) {
                                           if (filename.empty()) return;
                                           if (m.shouldKeepLocalModelLoaded()) runtime.selectModel(filename);
                                           else runtime.updateSelectedModel(filename);
                                       }};
        rows.push_back(EnginePaneRow{SettingsItem::appleLanguageFallbackModel,
                                     {"Fallback Model",
                                      byPower ? "Set automatically by power source. Turn off power-based switching in "
                                                "the Power section to choose it here."
                                              : "The downloaded model used when Apple Intelligence can't handle the "
                                                "language. It is also your Open Source engine's model.",
                                      std::string("shippingbox")},
                                     Picker<std::string>("Fallback Model", std::move(selection), std::move(options))
                                         .labelsHidden()
                                         .fixedSize()
                                         .disabled(!fallback || byPower)}
                           .body());
    } else if (fallback) {
        rows.push_back(Text("No downloaded models were found, so there is nothing to fall back to. Switch the engine "
                            "to Open Source to download one.")
                           .font(Font::caption())
                           .foregroundStyle(Color::orange())
                           .lineLimit(std::nullopt)
                           .fixedSize(false, true));
    }
    return Section("Apple Intelligence", std::move(rows));
}

}  // namespace

bool EngineAndModelPaneView::isAvailable(const SettingsWindowServices& s) {
    return s.modelDownloadManager && s.huggingFaceSearchService && s.endpointCredentialStore && s.runtimeManager;
}

std::string EngineAndModelPaneView::engineLabel(SuggestionEngineKind engine, bool appleIntelligenceAvailable) {
    switch (engine) {
        case SuggestionEngineKind::appleIntelligence:
            return appleIntelligenceAvailable ? "Apple Intelligence" : "Apple Intelligence (Unavailable)";
        case SuggestionEngineKind::llamaOpenSource: return "Open Source";
        case SuggestionEngineKind::openAICompatible: return "Local Endpoint";
    }
    return "Open Source";
}

std::optional<SettingsPaneCallout> EngineAndModelPaneView::engineCallout(SettingsWindowServices& s) {
    auto warning = [](std::string message) {
        return std::optional(SettingsPaneCallout{SettingsPaneCallout::Tone::warning, std::move(message)});
    };
    switch (s.suggestionSettings.selectedEngine().get()) {
        case SuggestionEngineKind::appleIntelligence: {
            const auto& state = s.foundationModelAvailabilityService.state().get();
            if (!state.isAvailable) return warning(state.message);
            return std::nullopt;
        }
        case SuggestionEngineKind::llamaOpenSource: {
            const auto& state = s.runtimeModel.state().get();
            if (state.kind != RuntimeBootstrapState::Kind::failed) return std::nullopt;
            // Without a model file the runtime's failure (a folder not made
            // yet, no GGUF file in it) is no fault: there is just no model yet.
            if (s.runtimeModel.availableModels().get().empty())
                return warning(std::string(LocalModelSectionsView::noModelYetText) + ". " +
                               "Download one of the recommended models below, or add your own model file.");
            return warning(state.message);
        }
        case SuggestionEngineKind::openAICompatible: {
            if (auto error = endpointConfigurationError(s.suggestionSettings)) return warning(*error);
            const auto& phase = s.openAICompatibleConnectionModel.phase().get();
            if (phase.kind == Phase::Kind::failed) return warning(phase.message);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void EngineAndModelPaneView::seedPowerProfiles(SettingsWindowServices& s) {
    SuggestionSettingsModel& m = s.suggestionSettings;
    const SuggestionEngineKind engine = m.selectedEngine().get();
    const auto selectedFile = s.runtimeModel.selectedModelFilename().get();
    const std::string endpointModel = m.openAICompatibleModelName().get();
    for (const bool pluggedIn : {false, true}) {
        const PowerProfile profile = m.powerProfile(pluggedIn);
        const auto* llama = std::get_if<PowerProfile::Llama>(&profile.value);
        if (!llama || !llama->filename.empty()) continue;
        m.setEngine(engine, pluggedIn);
        if (engine == SuggestionEngineKind::llamaOpenSource && selectedFile)
            m.setModelFilename(*selectedFile, pluggedIn);
        else if (engine == SuggestionEngineKind::openAICompatible)
            m.setEndpointModelName(endpointModel, pluggedIn);
    }
}

Node EngineAndModelPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("EngineAndModelPaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel& m = s->suggestionSettings;
        const SuggestionEngineKind engine = ui::observe(ctx, m.selectedEngine());
        ui::observe(ctx, m.openAICompatibleBaseURL());
        ui::observe(ctx, m.openAICompatibleModelName());
        const bool available = readAvailability(ctx, s->foundationModelAvailabilityService).isAvailable;
        ctx.read(s->runtimeModel.state());
        ctx.read(s->runtimeModel.availableModels());
        ctx.read(const_cast<platform::Published<Phase>&>(s->openAICompatibleConnectionModel.phase()));

        auto pending = ctx.state<std::optional<RuntimeModelOption>>("pendingDeletionModel", std::nullopt);
        const EndpointKeyDraft key{ctx.state<std::string>("endpointAPIKeyDraft", ""),
                                   ctx.state<bool>("endpointAPIKeyEdited", false),
                                   ctx.state<std::optional<std::string>>("endpointCredentialError", std::nullopt)};
        auto lmStudioURL = ctx.state<std::optional<std::filesystem::path>>("lmStudioModelsURL", std::nullopt);
        auto lmStudioOn = ctx.state<bool>("lmStudioSourceEnabled", s->userDefaults.boolValue(lmStudioModelsEnabledKey));

        std::vector<Node> options;
        for (SuggestionEngineKind kind : kAllSuggestionEngineKinds) {
            Node option = Text(engineLabel(kind, available)).tag(AnyValue(kind));
            if (kind == SuggestionEngineKind::appleIntelligence && !available) option = std::move(option).disabled();
            options.push_back(std::move(option));
        }
        Binding<SuggestionEngineKind> selection{
            [engine] { return engine; },
            [s](const SuggestionEngineKind& chosen) {
                if (chosen == SuggestionEngineKind::appleIntelligence &&
                    !s->foundationModelAvailabilityService.state().get().isAvailable)
                    return;
                s->suggestionSettings.setSelectedEngine(chosen);
            }};
        std::vector<Node> sections;
        sections.push_back(Section(
            "Engine", {EnginePaneRow{SettingsItem::engine,
                                     {"Engine",
                                      "Apple Intelligence runs on-device using macOS's built-in model (newer Apple "
                                      "Silicon Macs only). Open Source runs a downloaded model file. Local Endpoint "
                                      "connects to an OpenAI-compatible server you manage.",
                                      std::string("cpu")},
                                     Picker<SuggestionEngineKind>("Engine", std::move(selection), std::move(options))
                                         .pickerStyle(PickerStyle::menu)
                                         .labelsHidden()
                                         .fixedSize()
                                         .accessibilityIdentifier("settings.engine.picker")}
                           .body()}));
        sections.push_back(PowerSectionView{*s}.body());
        switch (engine) {
            case SuggestionEngineKind::appleIntelligence: sections.push_back(appleIntelligenceSection(ctx, *s)); break;
            case SuggestionEngineKind::llamaOpenSource:
                for (auto& section : LocalModelSectionsView{*s, pending, lmStudioURL, lmStudioOn}.sections())
                    sections.push_back(std::move(section));
                break;
            case SuggestionEngineKind::openAICompatible: {
                EndpointSectionsView endpoint{*s, key};
                sections.push_back(endpoint.connectionSection());
                sections.push_back(endpoint.modelSection());
                break;
            }
        }

        Node page = SettingsPaneScaffold{engineCallout(*s), std::move(sections)}.body();
        page = std::move(page)
                   .onAppear([s, key, lmStudioURL, lmStudioOn] {
                       s->foundationModelAvailabilityService.refresh();
                       seedPowerProfiles(*s);
                       auto folder = s->lmStudioModelsDirectory ? s->lmStudioModelsDirectory() : std::nullopt;
                       lmStudioURL.set(folder);
                       if (!folder && lmStudioOn.get()) {
                           lmStudioOn.set(false);
                           LocalModelSectionsView::applyLMStudioSource(*s, false);
                       }
                       EndpointSectionsView::loadEndpointAPIKey(*s->endpointCredentialStore, key);
                       if (s->suggestionSettings.selectedEngine().get() == SuggestionEngineKind::openAICompatible)
                           connectWhenIdle(*s, key);
                   })
                   .onChange(AnyValue(engine), [s, key](const AnyValue&, const AnyValue& now) {
                       if (auto* kind = now.get<SuggestionEngineKind>();
                           kind && *kind == SuggestionEngineKind::openAICompatible)
                           connectWhenIdle(*s, key);
                   });

        const std::string deletionName =
            pending.get() ? DownloadableRuntimeModel::displayNameForFilename(pending.get()->filename) : std::string();
        Binding<bool> confirming{[pending] { return pending.get().has_value(); },
                                 [pending](const bool& shown) {
                                     if (!shown) pending.set(std::nullopt);
                                 }};
        return alert(Group(std::move(page)), "Delete Model?", std::move(confirming),
                     "Remove " + deletionName + " from Dravel's local models folder?",
                     {{"Delete", DialogButton::Role::destructive,
                       // The dialog clears its binding (and so the pending
                       // model) before this runs: the model is taken now.
                       [s, pending, model = pending.get()] {
                           if (model) {
                               s->modelDownloadManager->deleteModel(model->filename);
                               s->runtimeManager->refreshAvailableModels();
                           }
                           pending.set(std::nullopt);
                       }},
                      {"Cancel", DialogButton::Role::cancel, {}}});
    });
}

}  // namespace dravel
