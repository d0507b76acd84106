#pragma once

// The dictionary corrector: one symmetric-delete index and one word-prefix
// index per dictionary language, built from the language's frequency
// dictionary in the background the first time the language is asked for,
// at most `cacheLimit` languages kept. Never blocks a caller on a load.
// A language whose dictionary could not be had is not asked for again until
// its back-off has passed (30 seconds, doubling up to 30 minutes), so that a
// missing resource is neither reloaded nor logged at every keystroke.
// Callable from any thread.

#include "Dravel/base/BoundedLoadCache.h"
#include "Dravel/history/DictionaryWordPrefixIndex.h"
#include "Dravel/writing/SymSpell.h"
#include "Dravel/writing/WritingAidsInterfaces.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"

#include <functional>
#include <memory>
#include <mutex>

namespace dravel {

class SymSpellCorrector final : public SymSpellCorrecting {
public:
    // The dictionary text of a language ("word count" lines), or none.
    // Called on a background thread; a loader that takes long gives up once
    // the token is cancelled (its answer is then ignored).
    using ResourceLoader =
        std::function<std::optional<std::string>(SpellingDictionaryLanguage, const platform::CancellationToken&)>;

    struct Indexes {
        std::shared_ptr<const SymSpell> symSpell;
        std::shared_ptr<const DictionaryWordPrefixIndex> prefixes;
    };

    static constexpr platform::Duration firstRetryDelay = std::chrono::seconds(30);
    static constexpr platform::Duration maxRetryDelay = std::chrono::minutes(30);

    // `loadExecutor` runs the loads (a pool in the application, inline in
    // tests); it and `clock` must outlive the corrector's pending loads,
    // which keep the corrector's state alive on their own.
    SymSpellCorrector(std::int64_t maxEditDistance, std::int64_t prefixLength, std::int64_t cacheLimit,
                      std::optional<SpellingDictionaryLanguage> preload, ResourceLoader resourceLoader,
                      platform::Executor& loadExecutor, const platform::Clock& clock,
                      platform::Logger logger = platform::Logger("com.dravel.app"));
    // Cancels the loads under way or waiting: each stops at its next check
    // (every few hundred words, in every step: reading, normalising and
    // both indexes), so that quitting never waits for one.
    ~SymSpellCorrector() override;
    SymSpellCorrector(const SymSpellCorrector&) = delete;
    SymSpellCorrector& operator=(const SymSpellCorrector&) = delete;

    std::optional<std::string> correction(std::string_view word, SpellingDictionaryLanguage language) override;
    std::optional<SymSpellIndexes> indexes(SpellingDictionaryLanguage language) override;

    // The loaded indexes of a language; schedules the load when it is
    // neither loaded nor loading.
    std::optional<Indexes> loadedIndexes(SpellingDictionaryLanguage language);
    bool isLoading(SpellingDictionaryLanguage language) const;

    // Lower-cases the words of a dictionary text with the locale, merging
    // their counts, and orders them by count (highest first, then first
    // appearance). A text without upper-case characters is returned as it is.
    // Stops early, with an incomplete text, once `cancellation` is cancelled.
    static std::string normalizedDictionaryText(
        std::string_view dictionaryText, std::string_view locale,
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());

private:
    struct State;
    static void loadInBackground(const std::shared_ptr<State>& state, SpellingDictionaryLanguage language);
    void scheduleLoad(SpellingDictionaryLanguage language);

    std::shared_ptr<State> state_;
    platform::Executor& loadExecutor_;
};

}  // namespace dravel
