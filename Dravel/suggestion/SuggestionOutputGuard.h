#pragma once

// What may reach the screen of what an engine proposes: the seam guard with
// the spelling verdicts it asks, the local word-ending fallback, the memory
// of suggestions the user dismissed, and the final text of a suggestion.
// Keeps the spell checker's verdicts across requests (a guess list costs a
// dictionary search, and the same words come back keystroke after
// keystroke) and the verdicts of the request under way. Main thread.

#include "Dravel/base/BoundedCache.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/prompt/CompletionSeamGuard.h"
#include "Dravel/session/SuggestionDismissalMemory.h"
#include "Dravel/settings/SpellingDictionaryLanguage.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Dravel/writing/WritingAidsInterfaces.h"
#include "Platform/runloop/Clock.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravel {

class SuggestionOutputGuard {
public:
    using Assessment = CompletionSeamGuard::SpellingAssessment;

    SuggestionOutputGuard(CurrentWordSpellChecking& spellChecker, SymSpellCorrecting& symSpellCorrector,
                          SpellingLanguageResolving& spellingLanguageResolver);
    SuggestionOutputGuard(const SuggestionOutputGuard&) = delete;
    SuggestionOutputGuard& operator=(const SuggestionOutputGuard&) = delete;

    // The settings the guard reads: the extended context (its words count
    // as known) and the enabled spelling dictionaries.
    void useSettings(const SuggestionSettingsSnapshot& settings);
    // Forgets the verdicts of the request under way.
    void beginRequest() { requestAssessments_.clear(); }

    // The seam guard's outcome for `candidate` after the context's text
    // before the caret; words of the field count as known.
    CompletionSeamGuard::Outcome verdict(const FocusedInputContext& context, std::string_view candidate,
                                         bool lenient);
    // The candidate where its part beyond `allowed` also passes the guard
    // after `precedingText`, otherwise `allowed`.
    std::string finalText(std::string_view precedingText, const std::string& candidate, const std::string& allowed,
                          bool lenient);
    // A dictionary ending of the word fragment before the caret, when the
    // caret does not stand before a letter.
    std::optional<std::string> wordCompletionFallback(const FocusedInputContext& context) const;
    // The spell checker's verdict on a word, as the request under way has it.
    Assessment spellingAssessment(std::string_view word);

    // ---- Dismissal memory ------------------------------------------------------
    void recordDismissal(const FocusedInputContext& context, std::string_view shownText, platform::MonotonicTime now);
    bool wasDismissed(const FocusedInputContext& context, std::string_view text, platform::MonotonicTime now) const;
    const SuggestionDismissalMemory& dismissalMemory() const { return dismissalMemory_; }

    // ---- Pure helpers -------------------------------------------------------------
    // How many characters of the final text show at first: all (none given)
    // unless the guard allowed only a part or only a word's completion.
    static std::optional<long> initialVisibleCount(const std::string& finalText, const std::string& allowed,
                                                   bool isPartialAllowance);
    // The verdict as the log names it: its case, with the word where it has one.
    static std::string describeVerdict(const CompletionSeamGuard::Verdict& verdict);
    // The suppression counter of a verdict.
    static std::string_view verdictCounter(CompletionSeamGuard::Verdict::Kind kind);
    // The words of the field and the extended context, lowercased.
    static std::set<std::string> knownWords(const FocusedInputContext& context, std::string_view extendedContext);

private:
    Assessment requestAssessment(std::string_view word, const std::set<std::string>& knownWords);
    Assessment assessSpelling(std::string_view word) const;

    CurrentWordSpellChecking& spellChecker_;
    SymSpellCorrecting& symSpellCorrector_;
    SpellingLanguageResolving& spellingLanguageResolver_;
    std::string extendedContext_;
    std::vector<SpellingDictionaryLanguage> dictionaryLanguages_;
    SuggestionDismissalMemory dismissalMemory_;
    std::unordered_map<std::string, Assessment> requestAssessments_;
    mutable BoundedCache<std::string, Assessment> spellingVerdicts_{512};
};

}  // namespace dravel
