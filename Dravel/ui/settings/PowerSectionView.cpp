#include "Dravel/ui/settings/PowerSectionView.h"

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/EnginePaneRow.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <algorithm>

namespace dravel {

using namespace platform::ui;

std::vector<std::string> PowerSectionView::endpointModelNames(const OpenAICompatibleConnectionModel::Phase& phase,
                                                              const std::string& storedModelName) {
    std::vector<std::string> names;
    for (const auto& model : phase.offeredModels()) names.push_back(model.id);
    if (!storedModelName.empty() && std::ranges::find(names, storedModelName) == names.end())
        names.push_back(storedModelName);
    return names;
}

std::vector<PowerSectionView::Option> PowerSectionView::options(bool appleIntelligenceAvailable,
                                                                const std::vector<RuntimeModelOption>& models,
                                                                const std::vector<std::string>& endpointModelNames) {
    std::vector<Option> out;
    if (appleIntelligenceAvailable) out.push_back({"Apple Intelligence", PowerProfile{PowerProfile::AppleIntelligence{}}});
    for (const auto& model : models)
        out.push_back({DownloadableRuntimeModel::displayNameForFilename(model.filename),
                       PowerProfile{PowerProfile::Llama{model.filename}}});
    for (const auto& name : endpointModelNames)
        out.push_back({"Endpoint \u00B7 " + name, PowerProfile{PowerProfile::OpenAICompatible{name}}});
    return out;
}

PowerProfile PowerSectionView::shownProfile(const PowerProfile& stored, const std::string& storedEndpointModelName,
                                            const std::optional<std::string>& selectedModelFilename) {
    if (const auto* endpoint = std::get_if<PowerProfile::OpenAICompatible>(&stored.value);
        endpoint && endpoint->modelName.empty())
        return PowerProfile{PowerProfile::OpenAICompatible{storedEndpointModelName}};
    if (const auto* llama = std::get_if<PowerProfile::Llama>(&stored.value); llama && llama->filename.empty())
        return PowerProfile{PowerProfile::Llama{selectedModelFilename.value_or("")}};
    return stored;
}

void PowerSectionView::choose(SuggestionSettingsModel& settings, const PowerProfile& profile, bool isPluggedIn) {
    if (const auto* llama = std::get_if<PowerProfile::Llama>(&profile.value)) {
        settings.setEngine(SuggestionEngineKind::llamaOpenSource, isPluggedIn);
        settings.setModelFilename(llama->filename, isPluggedIn);
    } else if (const auto* endpoint = std::get_if<PowerProfile::OpenAICompatible>(&profile.value)) {
        settings.setEngine(SuggestionEngineKind::openAICompatible, isPluggedIn);
        settings.setEndpointModelName(endpoint->modelName, isPluggedIn);
    } else {
        settings.setEngine(SuggestionEngineKind::appleIntelligence, isPluggedIn);
    }
}

Node PowerSectionView::body() const {
    SettingsWindowServices* s = &services;
    return View("PowerSectionView", [s](ViewContext& ctx) {
        SuggestionSettingsModel& m = s->suggestionSettings;
        const bool lowPower = ui::observe(ctx, m.isLowPowerModeAutoDisableEnabled());
        const bool switching = ui::observe(ctx, m.isPowerBasedModelSwitchingEnabled());
        auto toggle = [](const char* title, bool value, std::function<void(bool)> set) {
            return Toggle(title, Binding<bool>{[value] { return value; }, [set](const bool& v) { set(v); }})
                .toggleStyle(ToggleStyle::switchStyle)
                .labelsHidden();
        };
        std::vector<Node> rows;
        rows.push_back(EnginePaneRow{SettingsItem::lowPowerModeAutoDisable,
                                     {"Pause in Low Power Mode",
                                      "Pause suggestions while Low Power Mode is on to reduce battery use.",
                                      std::string("bolt.slash.circle")},
                                     toggle("Pause in Low Power Mode", lowPower,
                                            [&m](bool on) { m.setLowPowerModeAutoDisableEnabled(on); })}
                           .body());
        rows.push_back(EnginePaneRow{SettingsItem::powerBasedModelSwitching,
                                     {"Switch Based on Power Source",
                                      "Use a different engine or model on battery vs. while plugged in. For example, "
                                      "Apple Intelligence on battery to save power and a larger local model while "
                                      "charging.",
                                      std::string("battery.100.bolt")},
                                     toggle("Switch Based on Power Source", switching,
                                            [&m](bool on) { m.setPowerBasedModelSwitchingEnabled(on); })}
                           .body());
        if (switching) {
            const bool available =
                ctx.read(const_cast<platform::Published<FoundationModelAvailabilityState>&>(
                             s->foundationModelAvailabilityService.state()))
                    .isAvailable;
            const auto& phase = ctx.read(const_cast<platform::Published<OpenAICompatibleConnectionModel::Phase>&>(
                s->openAICompatibleConnectionModel.phase()));
            const auto& models = ctx.read(s->runtimeModel.availableModels());
            const auto selectedFile = ctx.read(s->runtimeModel.selectedModelFilename());
            const std::string endpointName = ui::observe(ctx, m.openAICompatibleModelName());
            ui::observe(ctx, m.batteryEngine());
            ui::observe(ctx, m.pluggedInEngine());
            ui::observe(ctx, m.batteryModelFilename());
            ui::observe(ctx, m.pluggedInModelFilename());
            ui::observe(ctx, m.batteryEndpointModelName());
            ui::observe(ctx, m.pluggedInEndpointModelName());
            const auto choices = options(available, models, endpointModelNames(phase, endpointName));
            auto picker = [&](SettingsItem item, const char* title, const char* symbol, bool pluggedIn) {
                const PowerProfile shown = shownProfile(m.powerProfile(pluggedIn), endpointName, selectedFile);
                std::optional<PowerProfile> selection;
                for (const auto& choice : choices)
                    if (choice.profile == shown) selection = shown;
                std::vector<Node> items;
                if (!selection) items.push_back(Text("None").tag(AnyValue(std::optional<PowerProfile>())));
                for (const auto& choice : choices)
                    items.push_back(Text(choice.label).tag(AnyValue(std::optional<PowerProfile>(choice.profile))));
                Binding<std::optional<PowerProfile>> binding{
                    [selection] { return selection; },
                    [&m, pluggedIn](const std::optional<PowerProfile>& chosen) {
                        if (chosen) choose(m, *chosen, pluggedIn);
                    }};
                return EnginePaneRow{item,
                                     {title, "Engine and model to use while on this power source.", std::string(symbol)},
                                     Picker<std::optional<PowerProfile>>(title, std::move(binding), std::move(items))
                                         .pickerStyle(PickerStyle::menu)
                                         .labelsHidden()
                                         .fixedSize()}
                    .body();
            };
            rows.push_back(picker(SettingsItem::batteryModel, "On Battery", "battery.25", false));
            rows.push_back(picker(SettingsItem::pluggedInModel, "Plugged In", "powerplug", true));
        }
        return Section("Power", std::move(rows));
    });
}

}  // namespace dravel
