#include "Dravel/ui/settings/EmojiPaneView.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <array>

namespace dravel {

using namespace platform::ui;

namespace {

constexpr std::array<EmojiPaneView::Choice<EmojiSkinTone>, 6> skinToneTable{{
    {EmojiSkinTone::neutral, "\u270C\uFE0F", "Default"},
    {EmojiSkinTone::light, "\u270C\U0001F3FB", "Light"},
    {EmojiSkinTone::mediumLight, "\u270C\U0001F3FC", "Medium Light"},
    {EmojiSkinTone::medium, "\u270C\U0001F3FD", "Medium"},
    {EmojiSkinTone::mediumDark, "\u270C\U0001F3FE", "Medium Dark"},
    {EmojiSkinTone::dark, "\u270C\U0001F3FF", "Dark"},
}};

constexpr std::array<EmojiPaneView::Choice<EmojiGender>, 3> genderTable{{
    {EmojiGender::neutral, "\U0001F9D1", "Person"},
    {EmojiGender::male, "\U0001F468", "Man"},
    {EmojiGender::female, "\U0001F469", "Woman"},
}};

// A sample glyph on a rounded tile, outlined in the accent colour and
// marked with a check when selected; the whole tile takes the click.
Node emojiChip(const char* glyph, std::string label, bool selected, const std::string& identifier,
          std::function<void()> action) {
    const Shape tile = Shape::roundedRectangle(7);
    Node sample = Text(glyph)
                      .font(Font::system(19))
                      .frame(34, 30)
                      .background(selected ? Paint(Color::accent()).withOpacity(0.16)
                                           : Paint(Color::primary()).withOpacity(0.06),
                                  tile)
                      .overlay(RoundedRectangle(7).stroke(selected ? Paint(Color::accent())
                                                                   : Paint(Color::primary()).withOpacity(0.16),
                                                          selected ? 2 : 1));
    std::vector<Node> layers;
    layers.push_back(std::move(sample));
    if (selected)
        layers.push_back(Symbol("checkmark.circle.fill")
                             .font(Font::system(10, FontWeight::semibold))
                             .foregroundStyle(Paint(Color::accent()))
                             .background(Paint(Color::named(Color::Semantic::controlBackground)), Shape::circle())
                             .offset(3, 3)
                             .accessibilityLabel("Selected")
                             .accessibilityIdentifier(identifier + ".selected"));
    return Button(ZStack(Alignment::bottomTrailing(), std::move(layers)).contentShape(tile), std::move(action))
        .buttonStyle(ButtonStyle::plain)
        .help(label)
        .accessibilityLabel(label)
        .accessibilityIdentifier(identifier);
}

Node emojiRow(Node label, Node content) {
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                  std::move(label).layoutPriority(1), Spacer(), std::move(content).fixedSize());
}

}  // namespace

std::span<const EmojiPaneView::Choice<EmojiSkinTone>> EmojiPaneView::skinToneChoices() { return skinToneTable; }
std::span<const EmojiPaneView::Choice<EmojiGender>> EmojiPaneView::genderChoices() { return genderTable; }

std::string EmojiPaneView::chipIdentifier(EmojiSkinTone tone) {
    return "settings.emoji.skin-tone." + std::string(rawValue(tone));
}

std::string EmojiPaneView::chipIdentifier(EmojiGender gender) {
    return "settings.emoji.people-style." + std::string(rawValue(gender));
}

Node EmojiPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("EmojiPaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel* m = &s->suggestionSettings;
        const bool enabled = ui::observe(ctx, m->isEmojiPickerEnabled());
        const EmojiSkinTone tone = ui::observe(ctx, m->preferredEmojiSkinTone());
        const EmojiGender gender = ui::observe(ctx, m->preferredEmojiGender());

        std::vector<Node> sections;
        sections.push_back(Section(
            "Emoji Picker",
            {settingsItemAnchor(
                emojiRow(SettingsRowLabel{"Inline Emoji Picker",
                                     "Type a name like :smile to search inline, then press your accept-word shortcut "
                                     "to insert the selected emoji.",
                                     std::string("face.smiling")}
                        .body(),
                    Toggle("Inline Emoji Picker",
                           Binding<bool>{[enabled] { return enabled; },
                                         [m](const bool& on) { m->setEmojiPickerEnabled(on); }})
                        .toggleStyle(ToggleStyle::switchStyle)
                        .labelsHidden()
                        .accessibilityIdentifier("settings.emoji.picker")),
                SettingsItem::emojiPicker)}));

        if (enabled) {
            std::vector<Node> toneChips;
            for (const auto& choice : skinToneTable) {
                const EmojiSkinTone value = choice.value;
                toneChips.push_back(emojiChip(choice.glyph, std::string(choice.name) + " skin tone", value == tone,
                                         chipIdentifier(value), [m, value] { m->setPreferredEmojiSkinTone(value); }));
            }
            std::vector<Node> genderChips;
            for (const auto& choice : genderTable) {
                const EmojiGender value = choice.value;
                genderChips.push_back(emojiChip(choice.glyph, std::string(choice.name) + " variant", value == gender,
                                           chipIdentifier(value), [m, value] { m->setPreferredEmojiGender(value); }));
            }
            auto clear = s->clearEmojiHistory;
            sections.push_back(Section(
                "Suggestions",
                {settingsItemAnchor(
                     emojiRow(SettingsRowLabel{"Skin Tone",
                                          "For non-default tones, suggestions show your selected tone first and keep "
                                          "the default emoji next.",
                                          std::string("hand.raised.fingers.spread")}
                             .body(),
                         HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                std::move(toneChips))),
                     SettingsItem::emojiSkinTone),
                 settingsItemAnchor(
                     emojiRow(SettingsRowLabel{"People Emoji Style",
                                          "Choose person, man, or woman variants when an emoji offers them.",
                                          std::string("person.2")}
                             .body(),
                         HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                std::move(genderChips))),
                     SettingsItem::emojiPeopleStyle),
                 settingsItemAnchor(
                     emojiRow(SettingsRowLabel{"Emoji History",
                                          "Forget recently and frequently used emoji so the picker ranks from scratch.",
                                          std::string("clock.arrow.circlepath")}
                             .body(),
                         Button("Clear History",
                                [clear] {
                                    if (clear) clear();
                                })
                             .accessibilityIdentifier("settings.emoji.clear-history")),
                     SettingsItem::emojiHistory)}));
        }
        return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body();
    });
}

}  // namespace dravel
