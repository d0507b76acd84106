#include "Dravel/ui/settings/HomeStatusCard.h"

#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/settings/SettingsIconTile.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

namespace {

Node homeStatusChevron() {
    return Symbol("chevron.right")
        .font(Font::system(11, FontWeight::semibold))
        .foregroundStyle(Paint::tertiary())
        .accessibilityHidden();
}

}  // namespace

Node HomeStatusCard::body() const {
    return HStack(HStackProps{.spacing = 10},
                  SettingsIconTile{systemImage, tint, 28}.body(),
                  VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 1},
                         Text(title).font(Font::system(12, FontWeight::semibold)).lineLimit(1),
                         Text(caption)
                             .font(Font::caption())
                             .foregroundStyle(captionStyle == CaptionStyle::warning ? Paint(Color::orange())
                                                                                    : Paint::secondary())
                             .lineLimit(1)
                             .truncationMode(TruncationMode::middle))
                      .layoutPriority(1),
                  Spacer(4), accessory)
        .padding(12)
        .maxWidth(infinity, Alignment::leading())
        .background(Paint::ofMaterial(Material::regular), Shape::roundedRectangle(12))
        .overlay(RoundedRectangle(12).stroke(Paint::primary().withOpacity(0.07), 1));
}

std::string HomeStatusCard::engineStatusText(const SettingsWindowServices& s) {
    switch (s.suggestionSettings.selectedEngine().get()) {
    case SuggestionEngineKind::appleIntelligence:
        return s.foundationModelAvailabilityService.state().get().isAvailable ? "Ready on this Mac" : "Unavailable";
    case SuggestionEngineKind::llamaOpenSource: {
        const auto& selected = s.runtimeModel.selectedModelFilename().get();
        if (selected)
            for (const auto& model : s.runtimeModel.availableModels().get())
                if (model.filename == *selected)
                    return s.modelDisplayName ? s.modelDisplayName(model.filename) : model.filename;
        return "No model selected";
    }
    case SuggestionEngineKind::openAICompatible: {
        if (s.openAICompatibleConnectionModel.phase().get().kind == OpenAICompatibleConnectionModel::Phase::Kind::failed)
            return "Connection failed";
        const auto& name = s.suggestionSettings.openAICompatibleModelName().get();
        return name.empty() ? "No model selected" : name;
    }
    }
    return {};
}

Node HomeStatusCard::powerCard(SettingsWindowServices& s, bool enabled) {
    SuggestionSettingsModel* m = &s.suggestionSettings;
    return HomeStatusCard{"power", enabled ? Color::green_() : Color::gray(), "Dravel", enabled ? "Active" : "Paused",
                          CaptionStyle::normal,
                          Toggle("", Binding<bool>{[enabled] { return enabled; },
                                                   [m](const bool& on) { m->setGloballyEnabled(on); }})
                              .toggleStyle(ToggleStyle::switchStyle)
                              .controlSize(ControlSize::small)
                              .labelsHidden()
                              .tint(Color::green_())
                              .accessibilityLabel("Enable Dravel globally")}
        .body()
        .accessibilityIdentifier("settings.home.card.power");
}

Node HomeStatusCard::engineCard(const SettingsWindowServices& s, const std::set<SettingsCategory>& attention,
                                std::function<void(SettingsCategory)> open) {
    std::string symbol, cardTitle;
    switch (s.suggestionSettings.selectedEngine().get()) {
    case SuggestionEngineKind::appleIntelligence: symbol = "apple.logo", cardTitle = "Apple Intelligence"; break;
    case SuggestionEngineKind::llamaOpenSource: symbol = "cpu.fill", cardTitle = "Open Source"; break;
    case SuggestionEngineKind::openAICompatible: symbol = "network", cardTitle = "Local Endpoint"; break;
    }
    const std::string status = engineStatusText(s);
    return Button(HomeStatusCard{symbol, Color::orange(), cardTitle, status,
                                 attention.contains(SettingsCategory::engineAndModel) ? CaptionStyle::warning
                                                                                      : CaptionStyle::normal,
                                 homeStatusChevron()}
                      .body(),
                  [open] { open(SettingsCategory::engineAndModel); })
        .buttonStyle(ButtonStyle::plain)
        .accessibilityLabel("Engine: " + cardTitle + ", " + status)
        .help("Opens Engine & Model settings")
        .accessibilityIdentifier("settings.home.card.engine");
}

Node HomeStatusCard::permissionsCard(bool granted, std::function<void(SettingsCategory)> open) {
    return Button(HomeStatusCard{granted ? "checkmark.shield.fill" : "exclamationmark.shield.fill",
                                 granted ? Color::named(Color::Semantic::cyan) : Color::orange(), "Permissions",
                                 granted ? "All set" : "Needs attention",
                                 granted ? CaptionStyle::normal : CaptionStyle::warning, homeStatusChevron()}
                      .body(),
                  [open] { open(SettingsCategory::permissions); })
        .buttonStyle(ButtonStyle::plain)
        .accessibilityLabel(std::string("Permissions: ") + (granted ? "all set" : "needs attention"))
        .help("Opens Permissions settings")
        .accessibilityIdentifier("settings.home.card.permissions");
}

}  // namespace dravel
