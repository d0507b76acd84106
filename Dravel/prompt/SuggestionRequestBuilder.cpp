#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/ASCIICharacterTable.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/prompt/FoundationModelPromptComposer.h"
#include "Dravel/prompt/PromptContextRedaction.h"
#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Dravel/prompt/PromptSection.h"
#include "Dravel/prompt/PromptText.h"
#include "Dravel/prompt/SignOffDetector.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/settings/LanguageOption.h"
#include "Dravel/writing/macros/RandomMacroEvaluator.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

namespace {

constexpr std::int64_t kClipboardExcerptCharacters = 1200;
constexpr std::string_view kEllipsis = "...";
constexpr std::int64_t kScreenTokenLimit = 1200;
constexpr std::size_t kHistoryBlockCharacters = 760;
constexpr std::size_t kPlaceholderCharacters = 60;

// Focus tracking hands over at most this many UTF-16 units before the caret;
// a text that long was cut at its front, somewhere in the document.
constexpr std::size_t kFieldWindowUnits = 4096;
// A prefix whose front was cut starts at its first anchor within this many
// bytes, so that the prompt keeps its start while the user types and the
// local runtime decodes only what changed.
constexpr std::size_t kAnchorSearchBytes = 1024;

std::string joinedWords(std::string_view s) {
    std::string out;
    for (std::string_view word : whitespaceWords(s)) {
        if (!out.empty()) out.push_back(' ');
        out += word;
    }
    return out;
}

// The redaction for outside text that was redacted as written and then
// shaped.
const PromptContextRedaction::Redactor& shapedTextRedactor(const PromptBuildServices& services) {
    return services.redactShapedText ? services.redactShapedText : services.redactSensitiveText;
}

std::optional<SurfaceContext> makeSurfaceContext(const SuggestionCaretContext& context,
                                                 const PromptBuildServices& services) {
    const AppSurfaceClass surfaceClass =
        classify(std::optional<std::string>(context.bundleIdentifier), context.isIntegratedTerminal);
    if (surfaceClass == AppSurfaceClass::codeEditor || surfaceClass == AppSurfaceClass::terminal) return std::nullopt;
    std::string applicationName = joinedWords(context.applicationName);
    if (applicationName.empty()) return std::nullopt;
    // The window title is outside text too: it names what another
    // application shows, so it is redacted around its cleaning (or left out).
    std::optional<std::string> title;
    if (context.windowTitle)
        title = PromptContextRedaction::redactedAroundShaping(
            *context.windowTitle, services.redactSensitiveText,
            [&](std::string_view redacted) {
                return SurfaceContext::cleanedWindowTitle(std::string(redacted), applicationName);
            },
            shapedTextRedactor(services));
    std::optional<std::string> placeholder;
    if (context.fieldPlaceholder) {
        const std::string cleaned =
            joinedWords(SuggestionRequest::removingControlCharactersAndQuotes(*context.fieldPlaceholder));
        if (!cleaned.empty()) placeholder = std::string(text::prefixGraphemes(cleaned, kPlaceholderCharacters));
    }
    std::optional<std::string> domain = SurfaceContext::normalizedDomain(context.focusedURLString);
    if (surfaceClass == AppSurfaceClass::other && !title && !domain && !placeholder) return std::nullopt;
    return SurfaceContext{surfaceClass, std::move(applicationName), std::move(title), std::move(domain),
                          std::move(placeholder)};
}

PromptSection section(std::string name, std::string content, std::int64_t priority, std::int64_t minChars,
                      std::int64_t maxChars, PromptSection::Truncation truncation, bool preservesWhitespace) {
    return PromptSection{std::move(name), std::move(content), priority, minChars, maxChars, truncation,
                         preservesWhitespace};
}

}  // namespace

// ---- Small operations -----------------------------------------------------

std::optional<std::string> SuggestionRequest::nonEmptyTrimmed(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    const std::string_view trimmed = text::trimmingWhitespace(*s);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

bool SuggestionRequest::containsAlphanumeric(std::string_view s) {
    for (std::size_t offset = 0; offset < s.size();)
        if (text::contains(text::CharacterSet::alphanumerics, text::decodeNext(s, offset))) return true;
    return false;
}

std::string SuggestionRequest::nonASCIIScalars(std::string_view s) {
    std::string out;
    for (std::size_t offset = 0; offset < s.size();) {
        const char32_t c = text::decodeNext(s, offset);
        if (c >= 128) text::appendScalar(out, c);
    }
    return out;
}

std::string SuggestionRequest::removingControlCharactersAndQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t offset = 0; offset < s.size();) {
        const std::size_t start = offset;
        const char32_t c = text::decodeNext(s, offset);
        if (c == U'"' || isControlScalar(c) || isFormatScalar(c)) continue;
        out.append(s.substr(start, offset - start));
    }
    return out;
}

bool SuggestionRequest::isPrefixEligible(std::string_view precedingText, bool suggestWithinWords) {
    if (text::trimmingWhitespace(precedingText).empty()) return false;
    if (suggestWithinWords) return true;
    return !trailingWordFragment(precedingText).has_value();
}

std::optional<PromptSection> earlierWritingSection(const std::vector<std::string>& samples) {
    std::string block = "Earlier writing by the same author:";
    std::size_t blockCharacters = text::graphemeCount(block);
    bool appended = false;
    for (const std::string& sample : samples) {
        const std::string_view trimmed = text::trimmingWhitespace(sample);
        if (trimmed.empty()) continue;
        const std::size_t pieceCharacters = 3 + text::graphemeCount(trimmed);
        if (blockCharacters + pieceCharacters > kHistoryBlockCharacters) continue;
        block += "\n\u201C";
        block += trimmed;
        block += "\u201D";
        blockCharacters += pieceCharacters;
        appended = true;
    }
    if (!appended) return std::nullopt;
    const auto length = static_cast<std::int64_t>(text::graphemeCount(block));
    return section("history", std::move(block), 38, length, length, PromptSection::Truncation::preserveStart, false);
}

// ---- Prefix and context excerpts -------------------------------------------

std::string SuggestionRequest::selectedPrefix(std::string_view precedingText,
                                              const SuggestionConfiguration& configuration,
                                              SuggestionEngineKind engine) {
    const bool foundation = engine == SuggestionEngineKind::appleIntelligence;
    const std::int64_t wordLimit =
        foundation ? configuration.maxPrefixWordsFoundationModel : configuration.maxPrefixWords;
    const std::int64_t characterLimit =
        foundation ? configuration.maxPrefixCharactersFoundationModel : configuration.maxPrefixCharacters;
    if (wordLimit <= 0 || characterLimit <= 0) return {};
    const std::string_view piece = text::suffixGraphemes(precedingText, static_cast<std::size_t>(characterLimit));
    // The last `wordLimit` words (runs of non-white-space characters) and
    // what follows them, when the piece holds more: found from the end, so
    // only the words kept are looked at. Words take a byte at least and are
    // parted by one, so a piece of n bytes holds at most (n + 1) / 2.
    if (static_cast<std::int64_t>((piece.size() + 1) / 2) <= wordLimit) return std::string(piece);
    static const ASCIICharacterTable isWhitespace(isWhitespaceCharacter);
    text::GraphemeWalker walker(piece);
    std::int64_t words = 0;
    bool inWord = false;
    std::size_t lastWordStart = 0;  // the start of the earliest word kept so far
    for (std::size_t at = piece.size(); at > 0;) {
        const std::size_t before = walker.previous(at);
        if (isWhitespace(piece.substr(before, at - before))) {
            inWord = false;
        } else {
            if (!inWord && ++words > wordLimit) return std::string(piece.substr(lastWordStart));
            inWord = true;
            lastWordStart = before;
        }
        at = before;
    }
    return std::string(piece);
}

std::optional<std::string> SuggestionRequest::clipboardExcerpt(const std::optional<std::string>& clipboardText,
                                                               const SuggestionSettingsSnapshot& settings,
                                                               std::string_view prefixText,
                                                               const PromptBuildServices& services) {
    if (!clipboardText || !settings.isClipboardContextEnabled) return std::nullopt;
    auto shaping = [&](std::string_view redacted) -> std::optional<std::string> {
        // A clipboard that held only secrets contributes nothing.
        if (PromptContextRedaction::holdsOnlySecrets(redacted)) return std::nullopt;
        const std::string cleaned = PromptContextSanitizer::sanitize(redacted);
        if (cleaned.empty() || !containsAlphanumeric(cleaned)) return std::nullopt;
        const std::string excerpt =
            services.clipboardExcerpt ? services.clipboardExcerpt(cleaned, prefixText) : cleaned;
        if (static_cast<std::int64_t>(text::graphemeCount(excerpt)) <= kClipboardExcerptCharacters) return excerpt;
        const std::string_view head = text::prefixGraphemes(
            excerpt,
            static_cast<std::size_t>(kClipboardExcerptCharacters - static_cast<std::int64_t>(kEllipsis.size())));
        return std::string(text::trimmingWhitespace(head)) + std::string(kEllipsis);
    };
    return PromptContextRedaction::redactedAroundShaping(*clipboardText, services.redactSensitiveText, shaping,
                                                         shapedTextRedactor(services));
}

std::optional<std::string> SuggestionRequest::screenExcerpt(const std::optional<std::string>& screenText,
                                                            SuggestionEngineKind engine,
                                                            const PromptBuildServices& services) {
    if (!screenText) return std::nullopt;
    const bool endpoint = engine == SuggestionEngineKind::openAICompatible;
    auto shaping = [&](std::string_view redacted) -> std::optional<std::string> {
        std::string cleaned = PromptContextSanitizer::sanitize(redacted, endpoint ? 1500 : 4000);
        if (!endpoint) {
            while (estimatedTokenCount(cleaned) +
                       2 * static_cast<std::int64_t>(text::scalarCount(nonASCIIScalars(cleaned))) >
                   kScreenTokenLimit) {
                const std::size_t length = text::graphemeCount(cleaned);
                cleaned = std::string(text::prefixGraphemes(cleaned, length * 9 / 10));
            }
        }
        if (cleaned.empty() || !containsAlphanumeric(cleaned)) return std::nullopt;
        return cleaned;
    };
    // The excerpt comes cleaned from the screen context, whose recognised
    // lines were redacted as written.
    return PromptContextRedaction::redactedAroundShaping(*screenText, shapedTextRedactor(services), shaping,
                                                         shapedTextRedactor(services));
}

// ---- The builder -----------------------------------------------------------

SuggestionRequestBuildResult SuggestionRequest::build(SuggestionCaretContext context,
                                                      const SuggestionSettingsSnapshot& settings,
                                                      const SuggestionConfiguration& configuration,
                                                      const std::optional<std::string>& clipboardText,
                                                      const std::optional<std::string>& screenText,
                                                      const std::vector<std::string>& historyExamples,
                                                      const PromptBuildServices& services) {
    using Truncation = PromptSection::Truncation;
    const SuggestionEngineKind engine = settings.selectedEngine;
    const bool endpoint = engine == SuggestionEngineKind::openAICompatible;

    // 1. Prefix text.
    std::string prefixText = selectedPrefix(context.precedingText, configuration, engine);

    // 2. Word range.
    const SuggestionWordRange range =
        settings.isUsingCustomWordCountRange ? settings.customWordCountRange : ::dravel::wordRange(settings.selectedWordCountPreset);

    // 3.-6. Notes, language, clipboard and screen.
    std::optional<std::string> notes = nonEmptyTrimmed(settings.extendedContext);
    std::optional<std::string> languageInstruction = LanguageOption::promptInstruction(settings.responseLanguages);
    std::optional<std::string> clipboard = clipboardExcerpt(clipboardText, settings, prefixText, services);
    std::optional<std::string> screen = screenExcerpt(screenText, engine, services);

    // 7. Surface context.
    std::optional<SurfaceContext> surface;
    if (settings.isSurfaceContextEnabled) surface = makeSurfaceContext(context, services);

    // 8. History: the user's own earlier writing, stored redacted, but
    // picked and cut by the example selector since, so checked again.
    std::vector<std::string> history;
    if (!endpoint) {
        for (const std::string& example : historyExamples) {
            auto checked = PromptContextRedaction::redactedAroundShaping(
                example, services.redactSensitiveText,
                [](std::string_view redacted) { return std::string(text::trimmingWhitespace(redacted)); },
                shapedTextRedactor(services));
            if (checked) history.push_back(std::move(*checked));
        }
    }

    // 9. Token cap.
    const double factor = LanguageOption::tokensPerWordForResponseLanguages(settings.responseLanguages);
    std::int64_t cap = std::max(static_cast<std::int64_t>(std::ceil(factor * static_cast<double>(range.highWords))),
                                configuration.maxPredictionTokens);
    if (settings.isMultiLineEnabled) cap = std::min<std::int64_t>(2 * cap, 120);

    // 10. Engine parameters.
    const std::string_view afterCaret = endpoint ? std::string_view{} : std::string_view(context.trailingText);
    const std::int64_t screenPriority = endpoint ? 30 : 45;
    const std::int64_t screenMaxChars = endpoint ? 500 : 4000;

    // 11. Prompt token budget.
    const std::int64_t budget =
        std::max<std::int64_t>(0, configuration.llamaPromptTokenBudget - std::max<std::int64_t>(0, cap - 50));

    // 12. Sections.
    std::vector<PromptSection> sections;
    if (surface) {
        std::string line;
        for (const std::string& l : surface->promptLines()) {
            if (!line.empty()) line.push_back(' ');
            line += l;
        }
        if (!line.empty()) sections.push_back(section("surface", line, 70, 0, 240, Truncation::preserveStart, false));
    }
    if (const std::string_view name = text::trimmingWhitespace(settings.userName);
        !name.empty() && endsWithSignOff(prefixText))
        sections.push_back(section("persona", "Written by " + std::string(name) + ".", 60, 0, 200,
                                   Truncation::preserveStart, false));
    if (const auto language = nonEmptyTrimmed(languageInstruction))
        sections.push_back(section("language", *language, 50, 0, 300, Truncation::preserveStart, false));
    if (const auto n = nonEmptyTrimmed(notes))
        sections.push_back(section("notes", "Notes the writer keeps in mind: " + *n, 40, 0, 1300,
                                   Truncation::preserveStart, false));
    if (const auto c = nonEmptyTrimmed(clipboard))
        sections.push_back(
            section("clipboard", "On the clipboard: " + *c, 35, 0, 400, Truncation::preserveStart, false));
    if (const auto s = nonEmptyTrimmed(screen))
        sections.push_back(section("screen", "Nearby on screen: " + *s, screenPriority, 0, screenMaxChars,
                                   Truncation::preserveStart, false));
    if (auto h = earlierWritingSection(history)) sections.push_back(std::move(*h));
    {
        const std::string_view excerpt = text::prefixGraphemes(
            afterCaret, static_cast<std::size_t>(std::max<std::int64_t>(0, configuration.maxSuffixCharacters)));
        if (!text::trimmingWhitespace(excerpt).empty()) {
            std::string content = "Later in the same passage:\n\u201C" + std::string(excerpt) + "\u201D";
            const auto length = static_cast<std::int64_t>(text::graphemeCount(content));
            sections.push_back(
                section("following", std::move(content), 80, length, length, Truncation::preserveStart, true));
        }
    }
    {
        const bool frontCut = prefixText.size() < context.precedingText.size() ||
                              text::utf16Length(context.precedingText) >= kFieldWindowUnits;
        std::string content(frontCut ? fromFirstAnchor(prefixText, kAnchorSearchBytes) : std::string_view(prefixText));
        const auto length = static_cast<std::int64_t>(text::graphemeCount(content));
        sections.push_back(section("prefix", std::move(content), 100, 1, std::max<std::int64_t>(1, length),
                                   Truncation::preserveEnd, true));
    }
    const std::size_t prefixSectionBytes = sections.back().content.size();

    // 13. Budgeting.
    std::vector<PromptSection> kept = PromptSection::budgeted(sections, budget, estimatedTokenCount);

    // 14. Assembly.
    std::string prefixContent;
    std::string others;
    bool havePrefix = false;
    bool haveOthers = false;
    for (PromptSection& s : kept) {
        if (s.name == "prefix") {
            if (!havePrefix) {
                prefixContent = std::move(s.content);
                // A prefix the budget shortened starts at an anchor too.
                if (prefixContent.size() < prefixSectionBytes)
                    prefixContent = std::string(fromFirstAnchor(prefixContent, kAnchorSearchBytes));
            }
            havePrefix = true;
            continue;
        }
        if (haveOthers) others.push_back('\n');
        others += s.content;
        haveOthers = true;
    }
    std::string prompt = haveOthers ? others + "\n\n" + prefixContent : std::move(prefixContent);

    // 15. The request.
    SuggestionRequest request;
    request.generation = context.generation;
    request.context = std::move(context);
    request.prefixText = std::move(prefixText);
    request.prompt = std::move(prompt);
    request.maxPredictionTokens = cap;
    request.temperature = configuration.temperature;
    request.topK = configuration.topK;
    request.topP = configuration.topP;
    request.minP = configuration.minP;
    request.repetitionPenalty = configuration.repetitionPenalty;
    request.randomSeed = configuration.randomSeed;
    request.maxSuffixCharacters = configuration.maxSuffixCharacters;
    request.completionLengthInstruction = range.completionLengthInstruction();
    request.userName = settings.userName;
    request.customRules = {};
    request.extendedContext = std::move(notes);
    request.languageInstruction = std::move(languageInstruction);
    request.clipboardContext = std::move(clipboard);
    request.visualContextSummary = std::move(screen);
    request.surfaceContext = std::move(surface);
    request.historyExamples = std::move(history);
    request.isMultiLineEnabled = settings.isMultiLineEnabled;
    request.wordRange = range;
    request.requestID = services.makeRequestID ? services.makeRequestID() : RandomMacroEvaluator::makeRequestID();

    // 16. The preview.
    SuggestionRequestBuildResult result;
    result.promptPreview = engine == SuggestionEngineKind::appleIntelligence
                               ? FoundationModelPromptComposer::promptPreview(request)
                               : request.prompt;
    result.request = std::move(request);
    return result;
}

}  // namespace dravel
