#include "Dravel/ui/settings/WritingPaneView.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/LanguageTagsEditor.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"
#include "Dravel/ui/settings/WordCountControl.h"
#include "Dravel/writing/picker/SpellingDictionaryPicker.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

namespace {

Node caption(std::string text) {
    return Text(std::move(text))
        .font(Font::caption())
        .foregroundStyle(Paint::secondary())
        .lineLimit(std::nullopt)
        .fixedSize(false, true);
}

}  // namespace

Node WritingPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("WritingPaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel& m = s->suggestionSettings;
        const bool custom = ui::observe(ctx, m.isUsingCustomWordCountRange());
        ui::observe(ctx, m.selectedWordCountPreset());
        const std::int64_t low = ui::observe(ctx, m.customWordCountLowWords());
        const std::int64_t high = ui::observe(ctx, m.customWordCountHighWords());
        const bool hideOnTypo = ui::observe(ctx, m.suppressCompletionsOnTypo());
        const std::string userName = ui::observe(ctx, m.userName());

        auto toggleRow = [&](SettingsItem item, const char* title, std::string description, const char* symbol,
                             const auto& setting, void (SuggestionSettingsModel::*set)(bool)) {
            const bool value = ui::observe(ctx, setting);
            Node content = HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                                  SettingsRowLabel{title, std::move(description), std::string(symbol)}.body(),
                                  Spacer(),
                                  Toggle(title, Binding<bool>{[value] { return value; },
                                                              [&m, set](const bool& v) { (m.*set)(v); }})
                                      .toggleStyle(ToggleStyle::switchStyle)
                                      .labelsHidden());
            return settingsItemAnchor(std::move(content), item);
        };

        std::vector<Node> sections;

        // Length: a preset or the custom range, and the range's rows.
        std::vector<Node> lengthOptions;
        for (SuggestionWordCountPreset preset : kAllSuggestionWordCountPresets)
            lengthOptions.push_back(Text(std::string(rawValue(preset)) + " words")
                                        .tag(AnyValue(SuggestionLengthChoice::presetChoice(preset))));
        lengthOptions.push_back(Text(customRangeOption).tag(AnyValue(SuggestionLengthChoice::custom())));
        const SuggestionLengthChoice choice = m.lengthChoice();
        std::vector<Node> length{settingsItemAnchor(
            HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                   SettingsRowLabel{"Length",
                                    "How many words Dravel aims for per suggestion. Shorter is snappier; longer "
                                    "covers more thoughts but takes longer to generate.",
                                    std::string("ruler")}
                       .body(),
                   Spacer(),
                   Picker<SuggestionLengthChoice>(
                       "Length",
                       Binding<SuggestionLengthChoice>{[choice] { return choice; },
                                                       [&m](const SuggestionLengthChoice& c) { m.setLengthChoice(c); }},
                       std::move(lengthOptions))
                       .labelsHidden()
                       .fixedSize()
                       .accessibilityIdentifier("settings.writing.length")),
            SettingsItem::length)};
        if (custom) {
            auto countRow = [&](const char* title, const char* label, const char* id, std::int64_t value,
                                std::function<void(std::int64_t)> onChange) {
                return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10}, Text(title),
                              Spacer(),
                              WordCountControl{label, id, value, std::move(onChange)}.body());
            };
            length.push_back(countRow("Minimum", "Minimum word count", "settings.writing.minimum", low,
                                      [&m](std::int64_t v) { m.setCustomWordCountRange(v, m.customWordCountHighWords().get()); }));
            length.push_back(countRow("Maximum", "Maximum word count", "settings.writing.maximum", high,
                                      [&m](std::int64_t v) { m.setCustomWordCountRange(m.customWordCountLowWords().get(), v); }));
            length.push_back(caption(tokenBudgetNote));
        }
        sections.push_back(Section("Length", std::move(length)));

        sections.push_back(Section(
            "Acceptance",
            {toggleRow(SettingsItem::acceptPunctuation, "Accept Punctuation With Word",
                       "When you accept a word, also accept the punctuation that follows it (commas, periods) so you "
                       "don't have to type it.",
                       "textformat.abc", m.autoAcceptTrailingPunctuation(),
                       &SuggestionSettingsModel::setAutoAcceptTrailingPunctuation),
             toggleRow(SettingsItem::addSpaceAfterAccept, "Add Space After Accepting",
                       "When accepting a suggestion finishes a word, also add a space so you can keep typing. Skipped "
                       "when it already ends in punctuation or a space.",
                       "space", m.addSpaceAfterAccept(), &SuggestionSettingsModel::setAddSpaceAfterAccept)}));
        sections.push_back(Section(
            "Typos", {toggleRow(SettingsItem::hideSuggestionsOnTypo, "Hide Suggestions on Typo",
                                "Pauses normal completions when a finished word looks misspelled. Turn this on to use "
                                "the correction options.",
                                "eye.slash", m.suppressCompletionsOnTypo(),
                                &SuggestionSettingsModel::setSuppressCompletionsOnTypo)}));
        if (hideOnTypo)
            sections.push_back(Section(
                "Corrections",
                {toggleRow(SettingsItem::offerTypoCorrections, "Offer Corrections on Typo",
                           "After you finish a word, shows a green replacement you can apply with your accept key.",
                           "checkmark.bubble", m.offerTypoCorrections(), &SuggestionSettingsModel::setOfferTypoCorrections),
                 toggleRow(SettingsItem::automaticallyFixTypos, "Automatically Fix Typos",
                           "After you press Space, replaces a misspelled word without requiring your accept key.",
                           "checkmark.circle", m.automaticallyFixTypos(),
                           &SuggestionSettingsModel::setAutomaticallyFixTypos)}));
        sections.push_back(Section("Word Dictionaries",
                                   {settingsItemAnchor(SpellingDictionaryPicker{m}.body(),
                                                       SettingsItem::spellingDictionaries)}));

        Binding<std::string> name{[userName] { return userName; },
                                  [&m](const std::string& typed) { m.setUserName(typed); }};
        sections.push_back(Section(
            "Profile",
            {settingsItemAnchor(
                VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 16}, caption(profileNote),
                       VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8},
                              Text("Name").font(Font::system(13, FontWeight::medium)),
                              TextField(namePlaceholder, std::move(name))
                                  .textFieldStyle(TextFieldStyle::roundedBorder)
                                  .accessibilityIdentifier("settings.writing.name")))
                    .padding(Edges::vertical(), 6),
                SettingsItem::name)}));
        sections.push_back(Section("Languages", {settingsItemAnchor(LanguageTagsEditor{m, false}.body().padding(
                                                                        Edges::vertical(), 6),
                                                                    SettingsItem::languages)}));

        return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body();
    });
}

}  // namespace dravel
