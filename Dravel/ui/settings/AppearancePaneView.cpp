#include "Dravel/ui/settings/AppearancePaneView.h"

#include "Dravel/overlay/GhostTextPanelView.h"
#include "Dravel/prompt/ColorHex.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/TickMarkSlider.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/GhostTextPreview.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <cmath>
#include <cstdio>

namespace dravel {

using namespace platform::ui;

std::string AppearancePaneView::percentText(double opacity) {
    return std::to_string(static_cast<long long>(std::round(opacity * 100))) + "%";
}

std::string AppearancePaneView::multiplierText(double multiplier) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f\u00D7", multiplier);
    return buffer;
}

std::string AppearancePaneView::pointSizeText(double points) {
    return std::to_string(static_cast<long long>(std::round(points))) + " pt";
}

Color AppearancePaneView::automaticGhostColor(ColorScheme scheme) {
    const double grey = scheme == ColorScheme::dark ? 0.65 : 0.45;
    return Color::rgb(grey, grey, grey, 1);
}

Color AppearancePaneView::previewColor(const std::optional<std::string>& hex, ColorScheme scheme) {
    if (auto color = colorFromHexString(hex)) return Color::rgb(color->red, color->green, color->blue, 1);
    return automaticGhostColor(scheme);
}

namespace {

Node row(Node label, Node control) {
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                  std::move(label).layoutPriority(1), Spacer(), std::move(control).fixedSize());
}

Node secondaryWord(const char* word) {
    return Text(word).font(Font::caption()).foregroundStyle(Paint::secondary());
}

// A tick-mark slider 180 points wide with its value text beside it.
Node sliderRow(Binding<double> value, double lower, double upper, double step, std::string valueText,
               const std::string& identifier) {
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                  ui::TickMarkSlider{std::move(value), lower, upper, step}
                      .body()
                      .frame(180, std::nullopt)
                      .accessibilityIdentifier(identifier),
                  Text(std::move(valueText))
                      .font(Font::callout().withMonospacedDigit())
                      .foregroundStyle(Paint::secondary())
                      .frame(42, std::nullopt, Alignment{HorizontalAlignment::trailing, VerticalAlignment::center})
                      .accessibilityIdentifier(identifier + ".value"));
}

// The key-hint toggle's own label: Show [key] Key Hint over its description.
Node keyHintLabel(const std::string& key) {
    Node keycap = Text(key)
                      .font(Font::body().weighted(FontWeight::semibold).withDesign(FontDesign::rounded))
                      .padding(Edges::horizontal(), 5)
                      .padding(Edges::vertical(), 1)
                      .background(Paint::quaternary(), Shape::roundedRectangle(4))
                      .accessibilityIdentifier("settings.appearance.key-hint.keycap");
    return HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 10},
                  Symbol("keyboard").foregroundStyle(Paint::secondary()).frame(20, std::nullopt).accessibilityHidden(),
                  VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                         HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 4}, Text("Show"),
                                std::move(keycap), Text("Key Hint")),
                         Text("Show the accept-key badge next to the ghost text so you remember which key inserts it.")
                             .font(Font::caption())
                             .foregroundStyle(Paint::secondary())
                             .lineLimit(std::nullopt)
                             .fixedSize(false, true)));
}

}  // namespace

Node AppearancePaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("AppearancePaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel& m = s->suggestionSettings;
        const ColorScheme scheme = ctx.environment().colorScheme;
        const MirrorPreference mirror = ui::observe(ctx, m.mirrorPreference());
        const bool fadeIn = ui::observe(ctx, m.fadeInSuggestions());
        const double fadeDuration = ui::observe(ctx, m.fadeInDurationSeconds());
        const bool iconVisible = ui::observe(ctx, m.isMenuBarIconVisible());
        const std::string acceptKey = ui::observe(ctx, m.shortcuts().acceptanceBinding()).label;
        const std::optional<std::string> hex = ui::observe(ctx, m.customSuggestionTextColorHex());
        const bool bold = ui::observe(ctx, m.isGhostTextBold());
        const bool italic = ui::observe(ctx, m.isGhostTextItalic());
        const double opacity = ui::observe(ctx, m.ghostTextOpacity());
        const bool matchHost = ui::observe(ctx, m.matchesHostTextSize());
        const double multiplier = ui::observe(ctx, m.ghostTextSizeMultiplier());
        const double floor = ui::observe(ctx, m.ghostFontSizeFloor());
        const double ceiling = ui::observe(ctx, m.ghostFontSizeCeiling());

        // A Bool setting: the model's setter compares, sets and writes.
        auto flag = [&](const auto& setting, void (SuggestionSettingsModel::*set)(bool)) {
            const bool value = ui::observe(ctx, setting);
            return Binding<bool>{[value] { return value; }, [&m, set](const bool& v) { (m.*set)(v); }};
        };
        auto toggleRow = [&](SettingsItem item, const char* title, std::string description, const char* symbol,
                             Binding<bool> binding, bool enabled = true) {
            return settingsItemAnchor(
                row(SettingsRowLabel{title, std::move(description), std::string(symbol)}.body(),
                    Toggle(title, std::move(binding))
                        .toggleStyle(ToggleStyle::switchStyle)
                        .labelsHidden()
                        .disabled(!enabled)),
                item);
        };
        auto operation = [&m](double current, void (SuggestionSettingsModel::*set)(double)) {
            return Binding<double>{[current] { return current; }, [&m, set](const double& v) { (m.*set)(v); }};
        };

        // Display.
        std::vector<Node> options{Text("Auto").tag(AnyValue(MirrorPreference::automatic)),
                                  Text("Inline").tag(AnyValue(MirrorPreference::alwaysInline)),
                                  Text("Popup").tag(AnyValue(MirrorPreference::alwaysMirror))};
        std::vector<Node> display;
        display.push_back(settingsItemAnchor(
            row(SettingsRowLabel{"Suggestion Display",
                                 "Auto picks inline ghost text when the app's caret position is reliable, and a popup "
                                 "card when it isn't. Inline or Popup pins one style for every app.",
                                 std::string("text.cursor")}
                    .body(),
                Picker<MirrorPreference>(
                    "Suggestion Display",
                    Binding<MirrorPreference>{[mirror] { return mirror; },
                                              [&m](const MirrorPreference& p) { m.setMirrorPreference(p); }},
                    std::move(options))
                    .pickerStyle(PickerStyle::menu)
                    .labelsHidden()
                    .fixedSize()
                    .accessibilityIdentifier("settings.appearance.display")),
            SettingsItem::suggestionDisplay));
        display.push_back(toggleRow(SettingsItem::streamWhileGenerating, "Stream Suggestions While Generating",
                                    "Reveal ghost text token-by-token as the model writes it, and let you accept "
                                    "early. Off shows each suggestion once it's fully written.",
                                    "text.append",
                                    flag(m.streamSuggestionsWhileGenerating(),
                                         &SuggestionSettingsModel::setStreamSuggestionsWhileGenerating)));
        display.push_back(toggleRow(SettingsItem::fadeInSuggestions, "Fade In Suggestions",
                                    "Let a new suggestion fade in smoothly instead of appearing all at once. Follows "
                                    "the system Reduce Motion setting.",
                                    "sparkles",
                                    flag(m.fadeInSuggestions(), &SuggestionSettingsModel::setFadeInSuggestions)));
        if (fadeIn) {
            // Right means faster: the slider shows 0.35 − the duration.
            Binding<double> speed{[fadeDuration] { return fadeSpeedMirror - fadeDuration; },
                                  [&m](const double& v) { m.setFadeInDurationSeconds(fadeSpeedMirror - v); }};
            display.push_back(row(
                SettingsRowLabel{"Fade Speed", "Drag toward Fast to make a new suggestion fade in more quickly.",
                                 std::string("speedometer")}
                    .body(),
                HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8}, secondaryWord("Slow"),
                       ui::TickMarkSlider{std::move(speed), 0.05, 0.3, 0.05}
                           .body()
                           .frame(150, std::nullopt)
                           .accessibilityIdentifier("settings.appearance.fade-speed"),
                       secondaryWord("Fast"))));
        }
        display.push_back(toggleRow(SettingsItem::showFieldIndicator, "Show Field Indicator",
                                    "Show a small icon at the edge of a field when Dravel is ready to suggest.",
                                    "dot.viewfinder",
                                    flag(m.showIndicator(), &SuggestionSettingsModel::setShowIndicator)));
        display.push_back(toggleRow(SettingsItem::showWordCount, "Show Word Count in Menu Bar",
                                    "Show a running count of words you've accepted next to the menu bar icon.",
                                    "number",
                                    flag(m.isMenuBarWordCountVisible(), &SuggestionSettingsModel::setMenuBarWordCountVisible),
                                    iconVisible));
        display.push_back(toggleRow(SettingsItem::showMenuBarIcon, "Show Dravel in Menu Bar",
                                    "Keep Dravel's icon in the menu bar. If hidden, open Dravel again to show Settings.",
                                    "menubar.rectangle",
                                    flag(m.isMenuBarIconVisible(), &SuggestionSettingsModel::setMenuBarIconVisible)));
        display.push_back(settingsItemAnchor(
            row(keyHintLabel(acceptKey),
                Toggle("Show Key Hint", flag(m.showAcceptanceHint(), &SuggestionSettingsModel::setShowAcceptanceHint))
                    .toggleStyle(ToggleStyle::switchStyle)
                    .labelsHidden()
                    .accessibilityIdentifier("settings.appearance.key-hint")),
            SettingsItem::showKeyHint));

        // Appearance.
        std::vector<Node> look;
        look.push_back(GhostTextPreview{.ghostColor = previewColor(hex, scheme),
                                        .opacity = opacity,
                                        .fontSize = matchHost ? 16 : 16 * multiplier,
                                        .isBold = bold,
                                        .isItalic = italic,
                                        .typedText = previewTypedText,
                                        .ghostText = previewGhostText}
                           .body());

        const GhostTextColorPreset selected = GhostTextColorPreset::preset(hex);
        std::vector<Node> swatches;
        for (const GhostTextColorPreset& preset : GhostTextColorPreset::presets()) {
            const bool isSelected = preset == selected;
            const Color fill = preset.hex ? previewColor(preset.hex, scheme) : automaticGhostColor(scheme);
            auto presetHex = preset.hex;
            swatches.push_back(
                Button(Circle()
                           .fill(Paint(fill))
                           .overlay(Circle().stroke(Paint::primary().withOpacity(isSelected ? 0.9 : 0.18),
                                                    isSelected ? 2 : 1))
                           .frame(18, 18),
                       [&m, presetHex] { m.setCustomSuggestionTextColorHex(presetHex); })
                    .buttonStyle(ButtonStyle::plain)
                    .accessibilityLabel(preset.name)
                    .accessibilityIdentifier("settings.appearance.color." + preset.id +
                                             (isSelected ? ".selected" : "")));
        }
        look.push_back(settingsItemAnchor(
            row(SettingsRowLabel{"Ghost Text Color",
                                 "The color of the inline suggestion. Automatic adapts to light and dark; White suits "
                                 "dark editors.",
                                 std::string("paintpalette")}
                    .body(),
                HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8}, std::move(swatches))),
            SettingsItem::ghostTextColor));
        look.push_back(settingsItemAnchor(
            row(SettingsRowLabel{"Ghost Text Style",
                                 "Draw suggestions bold, italic, or both. Accepted text keeps the field's own style.",
                                 std::string("bold.italic.underline")}
                    .body(),
                HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 12},
                       Toggle("Bold", flag(m.isGhostTextBold(), &SuggestionSettingsModel::setGhostTextBold))
                           .toggleStyle(ToggleStyle::checkbox),
                       Toggle("Italic", flag(m.isGhostTextItalic(), &SuggestionSettingsModel::setGhostTextItalic))
                           .toggleStyle(ToggleStyle::checkbox))),
            SettingsItem::ghostTextStyle));
        look.push_back(settingsItemAnchor(
            row(SettingsRowLabel{"Ghost Text Opacity", "How faint the inline suggestion looks before you accept it.",
                                 std::string("circle.lefthalf.filled")}
                    .body(),
                sliderRow(operation(opacity, &SuggestionSettingsModel::setGhostTextOpacity), 0.3, 1.0, 0.1,
                          percentText(opacity), "settings.appearance.opacity")),
            SettingsItem::ghostTextOpacity));
        look.push_back(toggleRow(SettingsItem::matchHostTextSize, "Match Original Text Size",
                                 "Draw suggestions at exactly the size of the text you are typing. The size settings "
                                 "below are set aside while this is on.",
                                 "equal.square",
                                 flag(m.matchesHostTextSize(), &SuggestionSettingsModel::setMatchesHostTextSize)));
        auto sizeRow = [&](SettingsItem item, const char* title, const char* description, const char* symbol,
                           Node slider) {
            return settingsItemAnchor(
                row(SettingsRowLabel{title, description, std::string(symbol)}.body(),
                    std::move(slider).disabled(matchHost)),
                item);
        };
        look.push_back(sizeRow(SettingsItem::ghostTextSize, "Ghost Text Size",
                               "Fine-tune how large suggestions appear. Lower it if the ghost text looks too big.",
                               "textformat.size",
                               sliderRow(operation(multiplier, &SuggestionSettingsModel::setGhostTextSizeMultiplier),
                                         0.7, 1.3, 0.1, multiplierText(multiplier), "settings.appearance.size")));
        look.push_back(sizeRow(SettingsItem::ghostTextSizeFloor, "Smallest Ghost Text",
                               "Suggestions never render below this size, even in fields that report tiny text.",
                               "arrow.down.to.line",
                               sliderRow(operation(floor, &SuggestionSettingsModel::setGhostFontSizeFloor), 9, 24, 1,
                                         pointSizeText(floor), "settings.appearance.floor")));
        look.push_back(sizeRow(SettingsItem::ghostTextSizeCeiling, "Largest Ghost Text",
                               "Suggestions never render above this size. Lower it if ghost text ever appears "
                               "oversized.",
                               "arrow.up.to.line",
                               sliderRow(operation(ceiling, &SuggestionSettingsModel::setGhostFontSizeCeiling), 16, 96,
                                         1, pointSizeText(ceiling), "settings.appearance.ceiling")));

        std::vector<Node> sections;
        sections.push_back(Section("Display", std::move(display)));
        sections.push_back(Section("Appearance", std::move(look)));
        return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body();
    });
}

}  // namespace dravel
