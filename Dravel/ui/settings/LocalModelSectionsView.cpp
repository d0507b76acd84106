#include "Dravel/ui/settings/LocalModelSectionsView.h"

#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/models/ui/HuggingFaceModelBrowserView.h"
#include "Dravel/runtime/BundledRuntimeLocator.h"
#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/DownloadableModelCatalogView.h"
#include "Dravel/ui/settings/EnginePaneRow.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/Views.h"

#include <algorithm>

namespace dravel {

using namespace platform::ui;

namespace {

Node secondaryText(std::string text) {
    return Text(std::move(text)).foregroundStyle(Paint::secondary()).lineLimit(std::nullopt).fixedSize(false, true);
}

}  // namespace

std::string LocalModelSectionsView::runtimeStatusText(const RuntimeBootstrapState& state, bool hasModels) {
    if (state.kind == RuntimeBootstrapState::Kind::idle) return "Idle";
    if (state.kind == RuntimeBootstrapState::Kind::failed && !hasModels) return noModelYetText;
    return state.message;
}

void LocalModelSectionsView::refreshLocalModels(SettingsWindowServices& s) {
    s.modelDownloadManager->refreshInstalledModels();
    s.modelDownloadManager->reconcileTransferTable();
    s.runtimeManager->refreshAvailableModels();
}

void LocalModelSectionsView::applyLMStudioSource(SettingsWindowServices& s, bool enabled) {
    s.userDefaults.setBool(std::string(BundledRuntimeLocator::lmStudioModelsEnabledKey), enabled);
    ModelDownloadManager& manager = *s.modelDownloadManager;
    const auto others = s.modelSearchDirectories ? s.modelSearchDirectories() : std::vector<std::filesystem::path>{};
    manager.setRuntimeSearchDirectories(ModelDownloadManager::searchDirectories(manager.runtimeDirectoryURL(), others));
    refreshLocalModels(s);
}

std::vector<Node> LocalModelSectionsView::sections() const {
    SettingsWindowServices* s = &services;
    auto pending = pendingDeletionModel;
    auto lmStudioURL = lmStudioModelsURL;
    auto lmStudioOn = lmStudioSourceEnabled;
    std::vector<Node> out;

    out.push_back(View("LocalModelRuntimeSection", [s](ViewContext& ctx) {
        const auto& state = ctx.read(s->runtimeModel.state());
        const bool hasModels = !ctx.read(s->runtimeModel.availableModels()).empty();
        return Section("Runtime",
                       {EnginePaneRow{SettingsItem::modelStatus,
                                      {"Model Status",
                                       "Whether the local model is loaded and ready to generate. Loading takes a few "
                                       "seconds the first time.",
                                       std::string("info.circle")},
                                      secondaryText(runtimeStatusText(state, hasModels))
                                          .multilineTextAlignment(HorizontalAlignment::trailing)
                                          .accessibilityIdentifier("settings.engine.modelStatus")}
                            .body()});
    }));

    out.push_back(View("LocalModelModelsSection", [s](ViewContext& ctx) {
        RuntimeBootstrapModel& runtime = s->runtimeModel;
        const auto& models = ctx.read(runtime.availableModels());
        const auto selected = ctx.read(runtime.selectedModelFilename());
        const bool byPower = ui::observe(ctx, s->suggestionSettings.isPowerBasedModelSwitchingEnabled());
        std::vector<Node> rows;
        rows.push_back(Text("Download a model or add your own below. Models are stored locally on your Mac.")
                           .font(Font::caption())
                           .foregroundStyle(Paint::secondary())
                           .lineLimit(std::nullopt)
                           .fixedSize(false, true));
        if (!models.empty()) {
            // Nothing selected (or a file that is gone) shows "None", never a
            // model that is not the one in use.
            const bool listed =
                selected && std::ranges::any_of(models, [&](const auto& m) { return m.filename == *selected; });
            const std::string shown = listed ? *selected : std::string();
            std::vector<Node> options;
            if (!listed) options.push_back(Text("None").tag(AnyValue(std::string())));
            for (const auto& model : models)
                options.push_back(
                    Text(DownloadableRuntimeModel::displayNameForFilename(model.filename)).tag(AnyValue(model.filename)));
            Binding<std::string> selection{[shown] { return shown; },
                                           [&runtime](const std::string& filename) {
                                               if (!filename.empty()) runtime.selectModel(filename);
                                           }};
            rows.push_back(EnginePaneRow{SettingsItem::selectedModel,
                                         {"Selected Model",
                                          byPower ? "Set automatically by power source. Use the On Battery / Plugged In "
                                                    "pickers in the Power section, or turn off power-based switching."
                                                  : "Which downloaded model file generates suggestions. Larger models "
                                                    "are slower but write better.",
                                          std::string("shippingbox")},
                                         Picker<std::string>("Selected Model", std::move(selection), std::move(options))
                                             .labelsHidden()
                                             .fixedSize()
                                             .disabled(byPower)}
                               .body());
        } else {
            rows.push_back(secondaryText(noModelsText).accessibilityIdentifier("settings.engine.noModels"));
        }
        SettingsWindowServices* services = s;
        rows.push_back(settingsItemAnchor(
            DownloadableModelCatalogView{*s->modelDownloadManager, [services] { refreshLocalModels(*services); }}.body(),
            SettingsItem::downloadModels));
        rows.push_back(settingsItemAnchor(
            HuggingFaceModelBrowserView{*s->huggingFaceSearchService, *s->modelDownloadManager}.body(),
            SettingsItem::huggingFaceBrowser));
        return Section("Models", std::move(rows));
    }));

    out.push_back(View("LocalModelFolderSection", [s, lmStudioURL, lmStudioOn](ViewContext&) {
        ModelDownloadManager& manager = *s->modelDownloadManager;
        const bool haveLMStudio = lmStudioURL.get().has_value();
        Node folder = settingsItemAnchor(
            HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                   SettingsRowLabel{"Models Folder", "Where downloaded model files are stored on this Mac.",
                                    std::string("folder")}
                       .body(),
                   Spacer(),
                   VStack(VStackProps{.alignment = HorizontalAlignment::trailing, .spacing = 8},
                          Text(manager.runtimeDirectoryURL().string())
                              .font(Font::callout().withDesign(FontDesign::monospaced))
                              .multilineTextAlignment(HorizontalAlignment::trailing)
                              .lineLimit(std::nullopt)
                              .fixedSize(false, true)
                              .accessibilityIdentifier("settings.engine.modelsFolder"),
                          HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                 Button("Open Folder", [&manager] { manager.openModelsDirectory(); }),
                                 Button("Refresh", [s] { refreshLocalModels(*s); })
                                     .accessibilityIdentifier("settings.engine.modelsFolder.refresh")))),
            SettingsItem::modelsFolder);
        const bool on = lmStudioOn.get();
        Node lmStudio =
            EnginePaneRow{SettingsItem::lmStudio,
                          {"Also Use LM Studio Models",
                           haveLMStudio ? "Add models from your LM Studio library (~/.lmstudio/models) to the picker "
                                          "above. Downloads still save to Dravel's own folder."
                                        : "Install LM Studio to load models from its library here.",
                           std::string("square.stack.3d.up")},
                          Toggle("Also Use LM Studio Models",
                                 Binding<bool>{[on] { return on; },
                                               [s, lmStudioOn](const bool& value) {
                                                   if (value == lmStudioOn.get()) return;
                                                   lmStudioOn.set(value);
                                                   applyLMStudioSource(*s, value);
                                               }})
                              .toggleStyle(ToggleStyle::switchStyle)
                              .labelsHidden()
                              .disabled(!haveLMStudio)}
                .body();
        return Section("Folder", {std::move(folder), std::move(lmStudio)});
    }));

    out.push_back(View("LocalModelInstalledSection", [s, pending](ViewContext& ctx) {
        RuntimeBootstrapModel& runtime = s->runtimeModel;
        const auto& models = ctx.read(runtime.availableModels());
        const auto selected = ctx.read(runtime.selectedModelFilename());
        if (models.empty()) return Node{};
        const auto folder = s->modelDownloadManager->runtimeDirectoryURL();
        std::vector<Node> rows;
        for (const auto& model : models) {
            const std::string name = DownloadableRuntimeModel::displayNameForFilename(model.filename);
            std::vector<Node> labels;
            labels.push_back(Text(name));
            if (name != model.filename)
                labels.push_back(Text(model.filename).font(Font::caption()).foregroundStyle(Paint::secondary()));
            Node trailing;
            std::error_code error;
            if (selected && *selected == model.filename) {
                trailing = Symbol("checkmark.circle.fill").foregroundStyle(Paint::tint()).accessibilityLabel("Selected");
            } else if (std::filesystem::exists(folder / model.filename, error)) {
                trailing = Button(Symbol("trash").foregroundStyle(Paint::secondary()), [pending, model] {
                               pending.set(model);
                           })
                               .buttonStyle(ButtonStyle::borderless)
                               .accessibilityLabel("Delete " + name)
                               .accessibilityIdentifier("settings.engine.installed." + model.filename + ".delete");
            }
            rows.push_back(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                  VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                                         std::move(labels)),
                                  Spacer(), std::move(trailing))
                               .id(AnyValue(model.filename))
                               .accessibilityIdentifier("settings.engine.installed." + model.filename));
        }
        return Section("Installed", std::move(rows));
    }));
    return out;
}

}  // namespace dravel
