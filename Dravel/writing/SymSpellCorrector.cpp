#include "Dravel/writing/SymSpellCorrector.h"

#include "Dravel/history/DictionaryLines.h"

#include "Dravel/writing/LetterCase.h"
#include "Dravel/writing/SpellingDictionaryLanguageInfo.h"
#include "Platform/foundation/Text.h"
#include "Platform/process/HeapMemory.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace dravel {

namespace text = platform::text;

namespace {

using dictionary_lines::parseSignedInteger;
using dictionary_lines::whitespaceFields;

struct LanguageHash {
    std::size_t operator()(SpellingDictionaryLanguage language) const noexcept {
        return static_cast<std::size_t>(language);
    }
};


}  // namespace

struct SymSpellCorrector::State {
    // A language whose dictionary could not be had: when to try again, and
    // the wait after the next failure.
    struct Failure {
        platform::MonotonicTime retryAt;
        platform::Duration nextDelay;
    };

    std::mutex lock;  // guards `indexes` and `failures` only
    std::int64_t maxEditDistance;
    std::int64_t prefixLength;
    ResourceLoader resourceLoader;
    BoundedLoadCache<SpellingDictionaryLanguage, Indexes, LanguageHash> indexes;
    std::unordered_map<SpellingDictionaryLanguage, Failure, LanguageHash> failures;
    const platform::Clock& clock;
    platform::Logger logger;
    platform::CancellationToken cancellation;  // the corrector is gone

    State(std::int64_t distance, std::int64_t prefix, std::int64_t limit, ResourceLoader loader,
          const platform::Clock& time, platform::Logger log)
        : maxEditDistance(distance),
          prefixLength(prefix),
          resourceLoader(std::move(loader)),
          indexes(limit),
          clock(time),
          logger(std::move(log)) {}
};

SymSpellCorrector::SymSpellCorrector(std::int64_t maxEditDistance, std::int64_t prefixLength, std::int64_t cacheLimit,
                                     std::optional<SpellingDictionaryLanguage> preload, ResourceLoader resourceLoader,
                                     platform::Executor& loadExecutor, const platform::Clock& clock,
                                     platform::Logger logger)
    : state_(std::make_shared<State>(maxEditDistance, prefixLength, std::max<std::int64_t>(cacheLimit, 1),
                                     std::move(resourceLoader), clock, std::move(logger))),
      loadExecutor_(loadExecutor) {
    if (preload) (void)loadedIndexes(*preload);
}

SymSpellCorrector::~SymSpellCorrector() { state_->cancellation.cancel(); }

std::optional<SymSpellCorrector::Indexes> SymSpellCorrector::loadedIndexes(SpellingDictionaryLanguage language) {
    using Kind = BoundedLoadCache<SpellingDictionaryLanguage, Indexes, LanguageHash>::Lookup::Kind;
    std::optional<Indexes> ready;
    bool startLoad = false;
    {
        std::lock_guard guard(state_->lock);
        if (auto failure = state_->failures.find(language);
            failure != state_->failures.end() && state_->clock.now() < failure->second.retryAt)
            return std::nullopt;
        auto lookup = state_->indexes.lookup(language);
        if (lookup.kind == Kind::ready)
            ready = std::move(lookup.value);
        else
            startLoad = lookup.kind == Kind::startLoad;
    }
    if (startLoad) scheduleLoad(language);
    return ready;
}

bool SymSpellCorrector::isLoading(SpellingDictionaryLanguage language) const {
    std::lock_guard guard(state_->lock);
    return state_->indexes.isLoading(language);
}

std::optional<SymSpellIndexes> SymSpellCorrector::indexes(SpellingDictionaryLanguage language) {
    auto loaded = loadedIndexes(language);
    if (!loaded) return std::nullopt;
    SymSpellIndexes result;
    result.wordPrefixIndex = loaded->prefixes.get();
    result.owner = loaded->prefixes;
    return result;
}

void SymSpellCorrector::scheduleLoad(SpellingDictionaryLanguage language) {
    loadExecutor_.execute([state = state_, language] {
        loadInBackground(state, language);
        // Building the indexes passes through several times their own size
        // in dictionary text, delete sets and sorting space; none of it is
        // needed once they stand.
        platform::HeapMemory::releaseFreePages();
    });
}

void SymSpellCorrector::loadInBackground(const std::shared_ptr<State>& state, SpellingDictionaryLanguage language) {
    // Nobody waits for a load whose corrector is gone: it ends at the next
    // check, and nothing of it is kept.
    const auto cancelled = [&] {
        if (!state->cancellation.isCancelled()) return false;
        std::lock_guard guard(state->lock);
        state->indexes.abandonLoad(language);
        return true;
    };
    if (cancelled()) return;
    std::optional<std::string> dictionaryText =
        state->resourceLoader ? state->resourceLoader(language, state->cancellation) : std::nullopt;
    if (cancelled()) return;
    if (!dictionaryText) {
        {
            std::lock_guard guard(state->lock);
            state->indexes.abandonLoad(language);
            auto failure = state->failures.try_emplace(language, State::Failure{{}, firstRetryDelay}).first;
            failure->second.retryAt = state->clock.now() + failure->second.nextDelay;
            failure->second.nextDelay = std::min(failure->second.nextDelay * 2, maxRetryDelay);
        }
        state->logger.error("SymSpell dictionary resource " + std::string(dictionaryResourceName(language)) +
                            ".txt not found in bundle");
        return;
    }
    std::string locale(code(language));
    std::string normalized = normalizedDictionaryText(*dictionaryText, locale, state->cancellation);
    dictionaryText.reset();
    if (cancelled()) return;
    auto symSpell = std::make_shared<SymSpell>(state->maxEditDistance, state->prefixLength);
    // An incomplete load means the token was cancelled; the index of a
    // complete one is not built for a corrector that is gone either.
    (void)symSpell->load(normalized, state->cancellation);
    if (cancelled()) return;
    auto prefixes = std::make_shared<DictionaryWordPrefixIndex>(normalized, locale, state->cancellation);
    if (cancelled()) return;
    std::size_t wordCount = symSpell->wordsList().size();
    {
        std::lock_guard guard(state->lock);
        state->indexes.completeLoad(Indexes{std::move(symSpell), std::move(prefixes)}, language);
        state->failures.erase(language);
    }
    state->logger.info("SymSpell loaded " + std::to_string(wordCount) + " " + std::string(englishName(language)) +
                       " words for correction");
}

std::optional<std::string> SymSpellCorrector::correction(std::string_view word, SpellingDictionaryLanguage language) {
    auto loaded = loadedIndexes(language);
    if (!loaded) return std::nullopt;
    std::string locale(code(language));
    std::string lowered = text::lowercased(word, locale);
    auto suggestions = loaded->symSpell->lookup(lowered);
    if (suggestions.empty()) return std::nullopt;
    const auto& best = suggestions.front();
    if (best.distance <= 0) return std::nullopt;
    if (text::lowercased(best.term, locale) == lowered) return std::nullopt;
    return matchingLetterCase(word, best.term, locale);
}

std::string SymSpellCorrector::normalizedDictionaryText(std::string_view dictionaryText, std::string_view locale,
                                                        const platform::CancellationToken& cancellation) {
    if (!containsUppercaseCharacter(dictionaryText)) return std::string(dictionaryText);
    constexpr std::size_t kLinesBetweenChecks = 256;
    std::size_t lines = 0;
    std::vector<std::pair<std::string, std::int64_t>> totals;
    std::unordered_map<std::string, std::size_t> positions;
    std::size_t start = 0;
    while (start < dictionaryText.size()) {
        if (++lines % kLinesBetweenChecks == 0 && cancellation.isCancelled()) return {};
        std::size_t end = dictionaryText.find('\n', start);
        if (end == std::string_view::npos) end = dictionaryText.size();
        std::string_view line = dictionaryText.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        auto fields = whitespaceFields(line, 2);
        if (fields.size() < 2) continue;
        auto count = parseSignedInteger(fields[1]);
        if (!count) continue;
        std::string word = text::lowercased(fields[0], locale);
        if (auto it = positions.find(word); it != positions.end()) {
            totals[it->second].second += *count;
        } else {
            positions.emplace(word, totals.size());
            totals.emplace_back(std::move(word), *count);
        }
    }
    std::stable_sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += totals[i].first;
        out.push_back(' ');
        out += std::to_string(totals[i].second);
    }
    return out;
}

}  // namespace dravel
