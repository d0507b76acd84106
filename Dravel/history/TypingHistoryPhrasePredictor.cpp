#include "Dravel/history/TypingHistoryPhrasePredictor.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace dravel {

namespace {

bool isPhraseLineBreak(char32_t first) {
    return (first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029;
}

std::string phraseKey(std::string_view token) {
    return platform::text::isASCII(token) ? platform::text::asciiLowercased(token) : platform::text::lowercased(token);
}

bool endsSentence(std::string_view word) {
    return !word.empty() && (word.back() == '.' || word.back() == '!' || word.back() == '?');
}

}  // namespace

std::size_t TypingHistoryPhrasePredictor::ContextHash::operator()(const Context& c) const noexcept {
    std::size_t h = static_cast<std::uint32_t>(c.first);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c.second);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c.third);
    return h * 0x9E3779B97F4A7C15ull;
}

std::size_t TypingHistoryPhrasePredictor::ContextHash::operator()(const ShortContext& c) const noexcept {
    std::size_t h = static_cast<std::uint32_t>(c.first);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(c.second);
    return h * 0x9E3779B97F4A7C15ull;
}

std::vector<std::string> TypingHistoryPhrasePredictor::phraseTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string pending;
    auto endWord = [&] {
        if (!pending.empty()) tokens.push_back(std::move(pending));
        pending.clear();
    };
    auto handle = [&](std::string_view character) {
        const char32_t first = platform::text::firstScalar(character);
        if (isPhraseLineBreak(first)) {
            endWord();
            if (tokens.empty() || tokens.back() != kLineBreakToken) tokens.emplace_back(kLineBreakToken);
        } else if (platform::text::isWhiteSpaceScalar(first)) {
            endWord();
        } else {
            pending.append(character);
        }
    };
    if (platform::text::isASCII(text)) {
        // Every ASCII byte is a character of its own, except CR LF, which is
        // one line break either way.
        std::size_t wordStart = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            const char c = i < text.size() ? text[i] : ' ';
            const bool lineBreak = c >= 0x0A && c <= 0x0D;
            if (!lineBreak && c != ' ' && c != '\t') continue;
            if (i > wordStart) tokens.emplace_back(text.substr(wordStart, i - wordStart));
            wordStart = i + 1;
            if (lineBreak && (tokens.empty() || tokens.back() != kLineBreakToken)) tokens.emplace_back(kLineBreakToken);
        }
        return tokens;
    } else {
        platform::text::GraphemeWalker walker(text);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t next = walker.next(at);
            handle(text.substr(at, next - at));
            at = next;
        }
    }
    endWord();
    return tokens;
}

TypingHistoryPhrasePredictor::TypingHistoryPhrasePredictor(std::span<const TypingHistoryRecord> records) {
    std::vector<std::vector<std::int32_t>> sequences;
    sequences.reserve(records.size());
    for (const TypingHistoryRecord& record : records) {
        std::vector<std::int32_t> sequence;
        for (std::string& token : phraseTokens(record.typedText())) {
            std::string key = phraseKey(token);
            auto [it, inserted] = vocabulary_.try_emplace(std::move(key), static_cast<std::int32_t>(displayForms_.size()));
            if (inserted) {
                lowercasedForms_.push_back(it->first);
                displayForms_.push_back(std::move(token));
            } else {
                displayForms_[static_cast<std::size_t>(it->second)] = std::move(token);
            }
            sequence.push_back(it->second);
        }
        sequences.push_back(std::move(sequence));
    }

    // Every (context, next word) occurrence, sorted: a context's run gives its
    // total, and the runs of equal words within it give the counts.
    struct Occurrence {
        std::int32_t first, second, third, word;
        auto key() const { return std::tie(first, second, third, word); }
    };
    auto build = [&](std::size_t contextSize, std::int32_t minimum, auto&& store) {
        std::vector<Occurrence> occurrences;
        std::size_t total = 0;
        for (const auto& sequence : sequences) total += sequence.size() > contextSize ? sequence.size() - contextSize : 0;
        occurrences.reserve(total);
        for (const auto& s : sequences) {
            for (std::size_t i = contextSize; i < s.size(); ++i)
                occurrences.push_back({contextSize == 3 ? s[i - 3] : -1, s[i - 2], s[i - 1], s[i]});
        }
        std::sort(occurrences.begin(), occurrences.end(),
                  [](const Occurrence& a, const Occurrence& b) { return a.key() < b.key(); });
        for (std::size_t begin = 0; begin < occurrences.size();) {
            std::size_t end = begin;
            const Occurrence& head = occurrences[begin];
            while (end < occurrences.size() && occurrences[end].first == head.first &&
                   occurrences[end].second == head.second && occurrences[end].third == head.third)
                ++end;
            if (static_cast<std::int64_t>(end - begin) >= minimum) {
                Counts counts;
                for (std::size_t at = begin; at < end;) {
                    std::size_t next = at;
                    while (next < end && occurrences[next].word == occurrences[at].word) ++next;
                    counts.emplace_back(occurrences[at].word, static_cast<std::int32_t>(next - at));
                    at = next;
                }
                store(head, std::move(counts));
            }
            begin = end;
        }
    };
    build(3, kContextMinimum, [&](const Occurrence& o, Counts counts) {
        continuations_.emplace(Context{o.first, o.second, o.third}, std::move(counts));
    });
    build(2, kShortContextMinimum, [&](const Occurrence& o, Counts counts) {
        shortContinuations_.emplace(ShortContext{o.second, o.third}, std::move(counts));
    });
}

std::optional<std::int32_t> TypingHistoryPhrasePredictor::wordNumber(std::string_view token) const {
    auto it = vocabulary_.find(phraseKey(token));
    if (it == vocabulary_.end()) return std::nullopt;
    return it->second;
}

std::optional<TypingHistoryPhrasePredictor::Choice> TypingHistoryPhrasePredictor::bestNextWord(
    const Counts& counts, std::optional<std::string_view> prefix, std::int32_t minimumCount,
    double minimumShare) const {
    std::int64_t sum = 0;
    std::optional<Choice> best;
    for (const auto& [word, count] : counts) {
        if (prefix) {
            const std::string& lower = lowercasedForms_[static_cast<std::size_t>(word)];
            if (lower == kLineBreakToken || !lower.starts_with(*prefix)) continue;
            if (!platform::text::isASCII(*prefix) && !platform::text::hasGraphemePrefix(lower, *prefix)) continue;
        }
        sum += count;
        if (!best || count > best->count) best = Choice{word, count};
    }
    if (!best || sum <= 0 || best->count < minimumCount) return std::nullopt;
    if (static_cast<double>(best->count) / static_cast<double>(sum) < minimumShare) return std::nullopt;
    return best;
}

std::optional<std::string> TypingHistoryPhrasePredictor::continuation(std::string_view precedingText, int maxWords,
                                                                      bool allowsNewlines) const {
    if (displayForms_.empty()) return std::nullopt;
    const bool atBoundary =
        precedingText.empty() || platform::text::isWhiteSpaceScalar(platform::text::lastScalar(precedingText));
    std::vector<std::string> tokens = phraseTokens(platform::text::suffixGraphemes(precedingText, kLookedAtCharacters));
    std::optional<std::string> partial;
    if (!atBoundary && !tokens.empty()) {
        partial = std::move(tokens.back());
        tokens.pop_back();
    }
    if (tokens.size() < 2) return std::nullopt;

    std::vector<std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(std::max(0, maxWords)) + 8);
    if (tokens.size() >= 3) {
        auto oldest = wordNumber(tokens[tokens.size() - 3]);
        ids.push_back(oldest.value_or(-1));
    } else {
        ids.push_back(-1);
    }
    for (std::size_t i = tokens.size() - 2; i < tokens.size(); ++i) {
        auto known = wordNumber(tokens[i]);
        if (!known) return std::nullopt;
        ids.push_back(*known);
    }

    std::string result;
    int wordCount = 0;
    std::int32_t smallestCount = std::numeric_limits<std::int32_t>::max();
    const std::string prefix = partial ? phraseKey(*partial) : std::string();
    const std::size_t partialLength = partial ? platform::text::graphemeCount(*partial) : 0;
    bool firstIteration = true;
    while (maxWords >= 1) {
        const bool withPartial = firstIteration && partial.has_value();
        std::optional<std::string_view> wanted;
        if (withPartial) wanted = prefix;
        const std::size_t n = ids.size();
        std::optional<Choice> choice;
        if (auto it = continuations_.find(Context{ids[n - 3], ids[n - 2], ids[n - 1]}); it != continuations_.end()) {
            choice = bestNextWord(it->second, wanted, kContextMinimum, kContextShare);
        } else if (auto shortIt = shortContinuations_.find(ShortContext{ids[n - 2], ids[n - 1]});
                   shortIt != shortContinuations_.end()) {
            choice = bestNextWord(shortIt->second, wanted, kShortContextMinimum, kShortContextShare);
        }
        if (!choice) break;
        const std::string& word = displayForms_[static_cast<std::size_t>(choice->word)];
        if (word == kLineBreakToken) {
            if (withPartial || !allowsNewlines) break;
            result.push_back('\n');
        } else if (withPartial) {
            result.append(platform::text::dropFirstGraphemes(word, partialLength));
            ++wordCount;
        } else {
            const bool glued = (!result.empty() && result.back() == '\n') || (result.empty() && atBoundary);
            if (!glued) result.push_back(' ');
            result.append(word);
            ++wordCount;
        }
        smallestCount = std::min(smallestCount, choice->count);
        ids.push_back(choice->word);
        firstIteration = false;
        if (word != kLineBreakToken && endsSentence(word)) break;
        if (wordCount >= maxWords) break;
    }
    if (platform::text::trimming(result, &platform::text::isWhiteSpaceScalar).empty()) return std::nullopt;
    if (wordCount < 2 && smallestCount < kSingleWordMinimum) return std::nullopt;
    if (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

}  // namespace dravel
