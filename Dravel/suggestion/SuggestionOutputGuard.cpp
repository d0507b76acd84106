#include "Dravel/suggestion/SuggestionOutputGuard.h"

#include "Dravel/base/WordBoundaryHelpers.h"
#include "Dravel/history/DictionaryWordPrefixIndex.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace {

namespace text = platform::text;
using Verdict = CompletionSeamGuard::Verdict;
using SeamOutcome = CompletionSeamGuard::Outcome;

std::string_view verdictName(Verdict::Kind kind) {
    switch (kind) {
        case Verdict::Kind::seamMisspelling:
            return "seamMisspelling";
        case Verdict::Kind::leadingWordMisspelling:
            return "leadingWordMisspelling";
        case Verdict::Kind::abandonedWord:
            return "abandonedWord";
        case Verdict::Kind::allow:
            return "allow";
        case Verdict::Kind::junkPunctuationRun:
            return "junkPunctuationRun";
    }
    return "allow";
}

}  // namespace

SuggestionOutputGuard::SuggestionOutputGuard(CurrentWordSpellChecking& spellChecker,
                                             SymSpellCorrecting& symSpellCorrector,
                                             SpellingLanguageResolving& spellingLanguageResolver)
    : spellChecker_(spellChecker),
      symSpellCorrector_(symSpellCorrector),
      spellingLanguageResolver_(spellingLanguageResolver) {}

void SuggestionOutputGuard::useSettings(const SuggestionSettingsSnapshot& settings) {
    extendedContext_ = settings.extendedContext;
    dictionaryLanguages_.clear();
    dictionaryLanguages_.reserve(settings.enabledSpellingDictionaryCodes.size());
    for (const auto& value : settings.enabledSpellingDictionaryCodes)
        if (auto language = parseSpellingDictionaryLanguage(value)) dictionaryLanguages_.push_back(*language);
}

// ---- The seam guard -----------------------------------------------------------------

CompletionSeamGuard::Outcome SuggestionOutputGuard::verdict(const FocusedInputContext& context,
                                                            std::string_view candidate, bool lenient) {
    const std::set<std::string> known = knownWords(context, extendedContext_);
    return CompletionSeamGuard::verdict(context.precedingText, candidate, lenient,
                                        [this, &known](std::string_view word) { return requestAssessment(word, known); });
}

std::string SuggestionOutputGuard::finalText(std::string_view precedingText, const std::string& candidate,
                                             const std::string& allowed, bool lenient) {
    if (!candidate.starts_with(allowed) || text::graphemeCount(candidate) <= text::graphemeCount(allowed))
        return allowed;
    std::string joined;
    joined.reserve(precedingText.size() + allowed.size() + 1);
    joined.append(precedingText).append(allowed).push_back(' ');
    const std::string_view remainder = std::string_view(candidate).substr(allowed.size());
    const SeamOutcome rest = CompletionSeamGuard::verdict(
        joined, remainder, lenient, [this](std::string_view word) { return assessSpelling(word); });
    return rest.kind == SeamOutcome::Kind::accept ? candidate : allowed;
}

std::optional<std::string> SuggestionOutputGuard::wordCompletionFallback(const FocusedInputContext& context) const {
    if (text::contains(text::CharacterSet::letters, text::firstScalar(context.trailingText))) return std::nullopt;
    const std::optional<std::string> fragment = trailingWordFragment(context.precedingText);
    if (!fragment) return std::nullopt;
    const std::optional<SpellingDictionaryLanguage> language =
        spellingLanguageResolver_.resolveLanguage(context.precedingText, *fragment, dictionaryLanguages_);
    std::vector<WordPrefixIndex::Candidate> candidates;
    if (language) {
        if (auto indexes = symSpellCorrector_.indexes(*language); indexes && indexes->wordPrefixIndex)
            candidates = indexes->wordPrefixIndex->candidates(*fragment);
    }
    const std::set<std::string> contextWords =
        DictionaryWordPrefixIndex::gatherContextWords(context.precedingText, context.trailingText, extendedContext_);
    const std::optional<std::string> locale =
        language ? std::optional<std::string>(std::string(code(*language))) : std::nullopt;
    return DictionaryWordPrefixIndex::completion(*fragment, contextWords, candidates, locale);
}

// ---- Spelling verdicts ------------------------------------------------------------------

SuggestionOutputGuard::Assessment SuggestionOutputGuard::spellingAssessment(std::string_view word) {
    static const std::set<std::string> noKnownWords;
    return requestAssessment(word, noKnownWords);
}

SuggestionOutputGuard::Assessment SuggestionOutputGuard::requestAssessment(std::string_view word,
                                                                           const std::set<std::string>& knownWords) {
    if (!knownWords.empty() && knownWords.contains(text::lowercased(word))) return Assessment::known;
    std::string key(word);
    if (auto found = requestAssessments_.find(key); found != requestAssessments_.end()) return found->second;
    const Assessment assessment = assessSpelling(word);
    requestAssessments_.emplace(std::move(key), assessment);
    return assessment;
}

SuggestionOutputGuard::Assessment SuggestionOutputGuard::assessSpelling(std::string_view word) const {
    if (word.empty()) return Assessment::known;
    // Keyed by the checker's language too, so a change of language asks anew.
    std::string key = spellChecker_.language().value_or(std::string());
    key += '\0';
    key += word;
    if (const Assessment* known = spellingVerdicts_.value(key)) return *known;
    const Assessment assessment = !spellChecker_.isMisspelled(word) ? Assessment::known
                                  : spellChecker_.correction(word)  ? Assessment::correctableTypo
                                                                    : Assessment::uncorrectableTypo;
    spellingVerdicts_.insert(assessment, key);
    return assessment;
}

std::set<std::string> SuggestionOutputGuard::knownWords(const FocusedInputContext& context,
                                                        std::string_view extendedContext) {
    std::set<std::string> lowered;
    for (const auto& word :
         DictionaryWordPrefixIndex::gatherContextWords(context.precedingText, context.trailingText, extendedContext))
        lowered.insert(text::lowercased(word));
    return lowered;
}

// ---- Dismissal memory -----------------------------------------------------------------------

// The dismissal memory keeps its times as seconds of uptime.
void SuggestionOutputGuard::recordDismissal(const FocusedInputContext& context, std::string_view shownText,
                                            platform::MonotonicTime now) {
    dismissalMemory_.record(context.focusedInputIdentityKey(), context.precedingText, context.trailingText, shownText,
                            platform::secondsOf(now.time_since_epoch()));
}

bool SuggestionOutputGuard::wasDismissed(const FocusedInputContext& context, std::string_view text,
                                         platform::MonotonicTime now) const {
    return dismissalMemory_.suppresses(context.focusedInputIdentityKey(), context.precedingText, context.trailingText,
                                       text, platform::secondsOf(now.time_since_epoch()));
}

// ---- Pure helpers -----------------------------------------------------------------------------

std::optional<long> SuggestionOutputGuard::initialVisibleCount(const std::string& finalText,
                                                               const std::string& allowed, bool isPartialAllowance) {
    if (finalText == allowed && !isPartialAllowance) return std::nullopt;
    return static_cast<long>(std::min(text::graphemeCount(finalText), text::graphemeCount(allowed)));
}

std::string SuggestionOutputGuard::describeVerdict(const Verdict& verdict) {
    std::string description(verdictName(verdict.kind));
    switch (verdict.kind) {
        case Verdict::Kind::seamMisspelling:
        case Verdict::Kind::leadingWordMisspelling:
        case Verdict::Kind::abandonedWord:
            description += "(\"" + verdict.word + "\")";
            break;
        default:
            break;
    }
    return description;
}

std::string_view SuggestionOutputGuard::verdictCounter(Verdict::Kind kind) {
    // Its name, but for the two kinds the counters name apart.
    switch (kind) {
        case Verdict::Kind::junkPunctuationRun:
            return "seamJunkPunctuationRun";
        case Verdict::Kind::allow:
            return "unknownSeamGuardSuppression";
        default:
            return verdictName(kind);
    }
}

}  // namespace dravel
