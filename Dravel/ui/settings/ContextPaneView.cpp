#include "Dravel/ui/settings/ContextPaneView.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/SettingsCalloutView.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/TypingHistorySectionView.h"

#include "Platform/foundation/Text.h"
#include "Platform/ui/NativeTextView.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

std::string ContextPaneView::counterText(std::size_t characters) {
    return std::to_string(characters) + " / " + std::to_string(notesLimit) + " characters";
}

std::string ContextPaneView::engineName(SuggestionEngineKind engine) {
    switch (engine) {
    case SuggestionEngineKind::appleIntelligence: return "Apple Intelligence";
    case SuggestionEngineKind::llamaOpenSource: return "Open Source";
    case SuggestionEngineKind::openAICompatible: return "Local Endpoint";
    }
    return {};
}

std::string ContextPaneView::privacyNote(SuggestionEngineKind engine) {
    if (engine == SuggestionEngineKind::openAICompatible)
        return "Dravel doesn't save this text, but like any other field it's sent to your configured endpoint, which "
               "may keep it.";
    return "Nothing here is saved or shared; it only exercises the on-device model.";
}

namespace {

Node contextCaption(std::string text) {
    return Text(std::move(text))
        .font(Font::caption())
        .foregroundStyle(Paint::secondary())
        .lineLimit(std::nullopt)
        .fixedSize(false, true);
}

// The rounded text background and separator outline of the two text areas.
Node framedTextArea(Node content, double minHeight) {
    const Shape shape = Shape::roundedRectangle(6);
    return std::move(content)
        .frame(mod::FlexFrame{.maxWidth = infinity, .minHeight = minHeight, .alignment = Alignment::topLeading()})
        .padding(8)
        .background(Paint(Color::named(Color::Semantic::textBackground)), shape)
        .overlay(RoundedRectangle(6).stroke(Paint(Color::separator()), 1));
}

Node usageBullet(std::string sentence) {
    return HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 8},
                  Text("\u2022").accessibilityHidden(),
                  Text(std::move(sentence)).lineLimit(std::nullopt).fixedSize(false, true));
}

}  // namespace

Node ContextPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("ContextPaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel* m = &s->suggestionSettings;
        const std::string notes = ui::observe(ctx, m->extendedContext());
        const SuggestionEngineKind engine = ui::observe(ctx, m->selectedEngine());
        const std::size_t count = platform::text::graphemeCount(notes);

        std::vector<Node> sections;
        sections.push_back(Section(
            "Live preview",
            {settingsItemAnchor(
                VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 12},
                       contextCaption("Type below and Dravel completes as you go, using the same engine and settings it uses "
                               "everywhere. Press Tab to accept the gray suggestion, Esc to dismiss."),
                       framedTextArea(NativeTextEditor(NativeTextViewConfiguration{
                                          .accessibilityIdentifier = livePreviewIdentifier,
                                          .accessibilityLabel = "Live preview input",
                                          .font = Font::system(13, FontWeight::regular, FontDesign::monospaced),
                                          .textContainerInset = {8, 8}}),
                                      132),
                       Text(engineName(engine))
                           .font(Font::caption())
                           .foregroundStyle(Paint::secondary())
                           .accessibilityIdentifier("settings.context.engine"),
                       Text(privacyNote(engine))
                           .font(Font::caption2())
                           .foregroundStyle(Paint::tertiary())
                           .lineLimit(std::nullopt)
                           .fixedSize(false, true)
                           .accessibilityIdentifier("settings.context.privacy"))
                    .padding(Edges::vertical(), 6),
                SettingsItem::contextLivePreview)}));

        sections.push_back(Section(
            "Extended Context",
            {settingsItemAnchor(
                VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 12},
                       SettingsCalloutView{SettingsPaneCallout{
                                               SettingsPaneCallout::Tone::warning,
                                               "Everything here is sent to the model on every keystroke. Long blocks "
                                               "slow down completions and may crowd out the surrounding text the "
                                               "model needs to continue accurately."}}
                           .body(),
                       contextCaption("Paste a glossary, jargon list, style guide excerpt, or any reference the model should "
                               "keep in mind. Markdown structure (headings, bullet lists, examples) is preserved "
                               "verbatim."),
                       framedTextArea(TextEditor(Binding<std::string>{[notes] { return notes; },
                                                                      [m](const std::string& text) {
                                                                          m->setExtendedContext(text);
                                                                      }})
                                          .font(Font::system(13, FontWeight::regular, FontDesign::monospaced))
                                          .accessibilityLabel("Extended context notes")
                                          .accessibilityIdentifier("settings.context.notes"),
                                      220),
                       HStack(HStackProps{.alignment = VerticalAlignment::center},
                              Text(counterText(count))
                                  .font(Font::caption().withMonospacedDigit())
                                  .foregroundStyle(count >= notesWarningCount ? Paint(Color::orange())
                                                                              : Paint::secondary())
                                  .accessibilityIdentifier("settings.context.notes.counter"),
                              Spacer(),
                              Button("Clear", [m] { m->setExtendedContext(std::string()); })
                                  .foregroundStyle(Color::red_())
                                  .disabled(notes.empty())
                                  .accessibilityIdentifier("settings.context.notes.clear")))
                    .padding(Edges::vertical(), 6),
                SettingsItem::extendedContext)}));

        sections.push_back(Section(
            "How this is used",
            {VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8},
                    usageBullet("Sent on every suggestion as reference material, not as instructions."),
                    usageBullet("Subordinate to Dravel's base autocomplete rules, so it cannot override core behavior."),
                    usageBullet("Capped at " + std::to_string(notesLimit) +
                           " characters. Anything pasted beyond that is trimmed automatically."),
                    usageBullet("Stored locally on this Mac. Included in requests to your selected engine, including a "
                           "configured endpoint."))
                 .font(Font::caption())
                 .foregroundStyle(Paint::secondary())
                 .padding(Edges::vertical(), 6)}));

        if (s->typingHistoryStore)
            sections.push_back(TypingHistorySectionView{*s->typingHistoryStore, s->workspace, s->openPanel,
                                                              s->homeFolder.value_or(std::filesystem::path())}
                                         .body());
        return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body();
    });
}

}  // namespace dravel
