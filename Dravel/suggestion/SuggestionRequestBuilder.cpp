#include "Dravel/suggestion/SuggestionRequestBuilder.h"

#include "Platform/foundation/Text.h"

#include <vector>

namespace dravel {

namespace {

// The typed tail for the clipboard relevance test: the last `maxCharacters`
// characters, cut to begin at the first of their last `maxWords` words.
std::string typedTail(std::string_view precedingText, std::int64_t maxWords, std::int64_t maxCharacters) {
    namespace text = platform::text;
    if (maxWords <= 0 || maxCharacters <= 0) return {};
    std::string_view tail = text::suffixGraphemes(precedingText, static_cast<std::size_t>(maxCharacters));
    // Word starts: a non-whitespace scalar after whitespace (or at the start).
    std::vector<std::size_t> wordStarts;
    bool inWord = false;
    for (std::size_t offset = 0; offset < tail.size();) {
        const std::size_t start = offset;
        const char32_t scalar = text::decodeNext(tail, offset);
        const bool white = text::contains(text::CharacterSet::whitespacesAndNewlines, scalar);
        if (!white && !inWord) wordStarts.push_back(start);
        inWord = !white;
    }
    if (wordStarts.size() > static_cast<std::size_t>(maxWords))
        tail = tail.substr(wordStarts[wordStarts.size() - static_cast<std::size_t>(maxWords)]);
    return std::string(tail);
}

}  // namespace

SuggestionRequestBuilder::SuggestionRequestBuilder(Services services, SuggestionConfiguration configuration)
    : s_(services), configuration_(std::move(configuration)) {}

std::optional<std::string> SuggestionRequestBuilder::clipboardContext(const FocusedInputSnapshot& snapshot) {
    if (!settings_.isClipboardContextEnabled) return std::nullopt;
    const std::int64_t changeCount = s_.clipboard.changeCount();
    if (clipboardPrefaceMemo_ && clipboardPrefaceMemo_->focusSequence == snapshot.focusChangeSequence &&
        clipboardPrefaceMemo_->changeCount == changeCount && clipboardPrefaceMemo_->value) {
        return clipboardPrefaceMemo_->value;
    }
    const bool foundationModel = settings_.selectedEngine == SuggestionEngineKind::appleIntelligence;
    const std::int64_t maxWords =
        foundationModel ? configuration_.maxPrefixWordsFoundationModel : configuration_.maxPrefixWords;
    const std::int64_t maxCharacters =
        foundationModel ? configuration_.maxPrefixCharactersFoundationModel : configuration_.maxPrefixCharacters;
    const std::string tail = typedTail(snapshot.precedingText, maxWords, maxCharacters);
    auto answer = s_.clipboardRelevance.relevantText(s_.clipboard.currentClipboardText(), changeCount, tail);
    clipboardPrefaceMemo_ = ClipboardPrefaceMemo{snapshot.focusChangeSequence, changeCount, answer};
    return answer;
}

std::optional<std::string> SuggestionRequestBuilder::screenText(const FocusedInputContext& context) {
    if (!s_.permissions.screenRecordingGranted()) return std::nullopt;
    return s_.visualContext.excerptText(context);
}

SuggestionRequestBuildResult SuggestionRequestBuilder::build(const FocusedInputContext& stamped,
                                                             const FocusedInputSnapshot& clipboardField,
                                                             const std::optional<std::string>& screenText) {
    const std::optional<std::string> clipboardText = clipboardContext(clipboardField);
    std::vector<std::string> history;
    if (s_.history) history = s_.history->historyExamples(stamped, settings_.selectedEngine);
    return SuggestionRequest::build(SuggestionCaretContext::from(stamped, stamped.generation), settings_,
                                    configuration_, clipboardText, screenText, history, s_.promptBuildServices);
}

SuggestionRequest SuggestionRequestBuilder::buildSpeculationRequest(const FocusedInputContext& stamped,
                                                                    const FocusedInputSnapshot& clipboardField,
                                                                    const FocusedInputContext& excerptContext) {
    const std::optional<std::string> excerpt = screenText(excerptContext);
    return build(stamped, clipboardField, excerpt).request;
}

SuggestionRequest SuggestionRequestBuilder::buildPrewarmRequest(const FocusedInputSnapshot& input,
                                                                const SuggestionSettingsSnapshot& settings) {
    const FocusedInputContext context(input, 0);
    const std::optional<std::string> clipboardText = clipboardContext(input);
    const std::optional<std::string> excerpt = screenText(context);
    std::vector<std::string> historyExamples;
    if (s_.history) historyExamples = s_.history->historyExamples(context, settings.selectedEngine);
    return SuggestionRequest::build(SuggestionCaretContext::from(context, context.generation), settings, configuration_,
                                    clipboardText, excerpt, historyExamples, s_.promptBuildServices)
        .request;
}

}  // namespace dravel
