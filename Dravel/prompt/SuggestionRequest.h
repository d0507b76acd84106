#pragma once

// The records that travel between the suggestion coordinator and the
// completion engines, and the builder that makes a request from the caret
// context, the settings and the optional context pieces.

#include "Dravel/prompt/PromptSection.h"
#include "Dravel/prompt/SuggestionCaretContext.h"
#include "Dravel/prompt/SurfaceContext.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionEnumerations.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct SuggestionRequestBuildResult;

// The services the builder takes from other parts of the application.
struct PromptBuildServices {
    // Replaces secrets in outside text (clipboard, screen text) with
    // "[redacted]"; none when the text cannot be checked, which drops it.
    // Without a redactor no outside text reaches a prompt.
    std::function<std::optional<std::string>(std::string_view)> redactSensitiveText;
    // The same for outside text that was redacted as written and then
    // cleaned or cut, whose blanks may have been any punctuation (the
    // composition root installs `SensitiveTextRedactor::redactShapedText`,
    // which takes a run of digits for a card only where it is one); without
    // it `redactSensitiveText` looks at such text too.
    std::function<std::optional<std::string>(std::string_view)> redactShapedText;
    // Names a request in logs; the default is `RandomMacroEvaluator::makeRequestID()`.
    std::function<std::string()> makeRequestID;
    // Shortens the cleaned clipboard text to what is relevant to the text
    // before the caret (the composition root installs
    // `ClipboardContextProvider::excerpt`); without it the text stays whole.
    std::function<std::string(std::string_view cleaned, std::string_view precedingText)> clipboardExcerpt;
};

// Everything an engine needs for one completion.
struct SuggestionRequest {
    SuggestionCaretContext context;
    std::string prefixText;
    std::string prompt;
    std::uint64_t generation = 0;
    std::int64_t maxPredictionTokens = 0;
    double temperature = 0;
    std::int64_t topK = 0;
    double topP = 0;
    double minP = 0;
    double repetitionPenalty = 0;
    std::optional<std::uint32_t> randomSeed;
    std::int64_t maxSuffixCharacters = 0;
    std::string completionLengthInstruction;
    std::optional<std::string> userName;
    std::vector<std::string> customRules;
    std::optional<std::string> extendedContext;
    std::optional<std::string> languageInstruction;
    std::optional<std::string> clipboardContext;
    std::optional<std::string> visualContextSummary;
    std::optional<SurfaceContext> surfaceContext;
    std::vector<std::string> historyExamples;
    bool isMultiLineEnabled = false;
    std::optional<SuggestionWordRange> wordRange;
    std::string requestID;

    // The prompt's length in UTF-8 bytes, the one meaning of "prompt_bytes"
    // in every log record that carries it.
    std::size_t promptByteCount() const { return prompt.size(); }

    // ---- Building -------------------------------------------------------

    // The request keeps `context`; pass it as a temporary where the caller
    // does not need it afterwards.
    static SuggestionRequestBuildResult build(SuggestionCaretContext context,
                                              const SuggestionSettingsSnapshot& settings,
                                              const SuggestionConfiguration& configuration,
                                              const std::optional<std::string>& clipboardText,
                                              const std::optional<std::string>& screenText,
                                              const std::vector<std::string>& historyExamples,
                                              const PromptBuildServices& services = {});

    // Whether a suggestion may be asked for after this text before the caret.
    static bool isPrefixEligible(std::string_view precedingText, bool suggestWithinWords);

    // The part of the text before the caret that a completion continues,
    // within the engine's word and character limits.
    static std::string selectedPrefix(std::string_view precedingText, const SuggestionConfiguration& configuration,
                                      SuggestionEngineKind engine);
    static std::optional<std::string> clipboardExcerpt(const std::optional<std::string>& clipboardText,
                                                       const SuggestionSettingsSnapshot& settings,
                                                       std::string_view prefixText,
                                                       const PromptBuildServices& services = {});
    static std::optional<std::string> screenExcerpt(const std::optional<std::string>& screenText,
                                                    SuggestionEngineKind engine,
                                                    const PromptBuildServices& services = {});
    static std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string>& text);
    static bool containsAlphanumeric(std::string_view text);
    static std::string nonASCIIScalars(std::string_view text);
    static std::string removingControlCharactersAndQuotes(std::string_view text);

    friend bool operator==(const SuggestionRequest&, const SuggestionRequest&) = default;
};

// A request and the text that shows what the selected engine will be asked.
struct SuggestionRequestBuildResult {
    SuggestionRequest request;
    std::string promptPreview;
    friend bool operator==(const SuggestionRequestBuildResult&, const SuggestionRequestBuildResult&) = default;
};

// Every engine's answer.
struct SuggestionResult {
    std::uint64_t generation = 0;
    std::string rawText;
    std::string text;
    double latency = 0;
    std::optional<std::string> suppressionReason;
    bool spacingIsExact = false;
    friend bool operator==(const SuggestionResult&, const SuggestionResult&) = default;
};

// A plain continuation, or an offer to replace a mistyped word.
struct SuggestionKind {
    enum class Kind { correction, continuation };
    Kind kind = Kind::continuation;
    std::string typoWord;  // for `correction`

    static SuggestionKind correction(std::string word) { return {Kind::correction, std::move(word)}; }
    static SuggestionKind continuation() { return {Kind::continuation, {}}; }

    friend bool operator==(const SuggestionKind& a, const SuggestionKind& b) {
        return a.kind == b.kind && (a.kind == Kind::continuation || a.typoWord == b.typoWord);
    }
};

// The earlier-writing block of the prompt, absent when no sample fits.
std::optional<PromptSection> earlierWritingSection(const std::vector<std::string>& samples);

}  // namespace dravel
