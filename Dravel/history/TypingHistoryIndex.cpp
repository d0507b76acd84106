#include "Dravel/history/TypingHistoryIndex.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace dravel {

namespace {

bool isIndexWordCharacter(std::string_view character) {
    const char32_t first = platform::text::firstScalar(character);
    if (first < 0x80) return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                             (first >= '0' && first <= '9');
    return platform::text::isLetterScalar(first) || platform::text::isNumericScalar(first);
}

bool isIndexLineBreak(std::string_view character) {
    const char32_t first = platform::text::firstScalar(character);
    return (first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029;
}

bool isBlankCharacter(char32_t scalar) {
    return platform::text::isWhiteSpaceScalar(scalar) && !platform::text::isLineBreakScalar(scalar);
}

std::string_view trimmedBlanks(std::string_view s) { return platform::text::trimming(s, &isBlankCharacter); }

bool startsOrContainsPrefix(std::string_view document, std::string_view field) {
    const std::string_view head = platform::text::prefixGraphemes(document, 60);
    if (platform::text::graphemeCount(head) < 20) return false;
    return field.find(head) != std::string_view::npos;
}

}  // namespace

const std::unordered_set<std::string>& TypingHistoryIndex::stopWords() {
    static const std::unordered_set<std::string> words = [] {
        std::unordered_set<std::string> set;
        std::istringstream list(
            "a an the and or but if then so to of in on at for with from by as is are was were be been being it "
            "its this that these those i you he she we they me my your our their them us do does did not no yes "
            "can could will would should have has had just also very more most some any all what which who when "
            "where why how there here than too up out about into over after before again only own same other such "
            "each few both one get got make made like well back still even way go going know think see want need "
            "please thanks thank hi hello ok okay im dont ive ill let lets sure yeah");
        std::string word;
        while (list >> word) set.insert(word);
        return set;
    }();
    return words;
}

std::vector<std::string> TypingHistoryIndex::tokens(std::string_view text) {
    std::vector<std::string> out;
    const auto& stops = stopWords();
    auto flush = [&](std::string& run, std::size_t characters) {
        if (characters >= 2 && !stops.contains(run)) out.push_back(run);
        run.clear();
    };
    std::string run;
    std::size_t characters = 0;
    if (platform::text::isASCII(text)) {
        for (char c : text) {
            const char lower = platform::text::asciiLowercased(c);
            if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
                run.push_back(lower);
                ++characters;
            } else if (!run.empty()) {
                flush(run, characters);
                characters = 0;
            }
        }
        if (!run.empty()) flush(run, characters);
        return out;
    }
    const std::string lower = platform::text::lowercased(text);
    platform::text::GraphemeWalker walker(lower);
    for (std::size_t at = 0; at < lower.size();) {
        const std::size_t next = walker.next(at);
        const std::string_view character = std::string_view(lower).substr(at, next - at);
        if (isIndexWordCharacter(character)) {
            run.append(character);
            ++characters;
        } else if (!run.empty()) {
            flush(run, characters);
            characters = 0;
        }
        at = next;
    }
    if (!run.empty()) flush(run, characters);
    return out;
}

TypingHistoryIndex::TypingHistoryIndex(std::span<const TypingHistoryRecord> records) {
    for (const TypingHistoryRecord& record : records) {
        const std::string_view typed = record.typedText();
        if (typed.size() < kMinimumDocumentCharacters || platform::text::graphemeCount(typed) < kMinimumDocumentCharacters)
            continue;
        const auto number = static_cast<std::int32_t>(documents_.size());
        documents_.push_back(Document{record.bundleIdentifier, record.domain, std::string(typed)});
        for (std::string& term : tokens(typed)) {
            auto& list = postings_[std::move(term)];
            if (list.empty() || list.back() != number) list.push_back(number);
        }
    }
    const double n = static_cast<double>(documents_.size());
    inverseDocumentFrequency_.reserve(postings_.size());
    for (const auto& [term, list] : postings_)
        inverseDocumentFrequency_.emplace(term, std::log((n + 1.0) / static_cast<double>(list.size())) + 1.0);
}

std::optional<double> TypingHistoryIndex::inverseDocumentFrequency(const std::string& term) const {
    auto it = inverseDocumentFrequency_.find(term);
    if (it == inverseDocumentFrequency_.end()) return std::nullopt;
    return it->second;
}

std::vector<TypingHistoryIndex::Candidate> TypingHistoryIndex::search(const TypingHistoryQuery& query, int limit,
                                                                      int maxPassageCharacters) const {
    std::vector<Candidate> result;
    if (limit <= 0) return result;
    std::unordered_set<std::string> terms;
    for (std::string& term : tokens(query.text)) terms.insert(std::move(term));
    if (terms.empty()) return result;

    // Dense scores over the documents, with the list of those touched.
    std::vector<double> scores(documents_.size(), 0.0);
    std::vector<std::int32_t> touched;
    for (const std::string& term : terms) {
        auto weight = inverseDocumentFrequency_.find(term);
        auto list = postings_.find(term);
        if (weight == inverseDocumentFrequency_.end() || list == postings_.end()) continue;
        for (std::int32_t number : list->second) {
            double& score = scores[static_cast<std::size_t>(number)];
            if (score == 0.0) touched.push_back(number);
            score += weight->second;
        }
    }
    std::vector<std::pair<double, std::int32_t>> ranked;
    for (std::int32_t number : touched) {
        double score = scores[static_cast<std::size_t>(number)];
        const Document& document = documents_[static_cast<std::size_t>(number)];
        if (document.bundleIdentifier == query.bundleIdentifier) score *= kSameApplicationBoost;
        if (query.domain && document.domain && *query.domain == *document.domain) score *= kSameDomainBoost;
        if (score >= kMinimumScore) ranked.emplace_back(score, number);
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [score, number] : ranked) {
        const Document& document = documents_[static_cast<std::size_t>(number)];
        if (startsOrContainsPrefix(document.text, query.currentFieldText)) continue;
        std::string cut = passage(document.text, terms, maxPassageCharacters);
        if (cut.empty()) continue;
        result.push_back(Candidate{document.text, std::move(cut)});
        if (static_cast<int>(result.size()) >= limit) break;
    }
    return result;
}

std::vector<std::string> TypingHistoryIndex::sentences(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    auto end = [&] {
        const std::string_view trimmed = trimmedBlanks(current);
        if (!trimmed.empty()) out.emplace_back(trimmed);
        current.clear();
    };
    platform::text::GraphemeWalker walker(text);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = walker.next(at);
        const std::string_view character = text.substr(at, next - at);
        at = next;
        if (isIndexLineBreak(character)) {
            end();
            continue;
        }
        current.append(character);
        if (character == "." || character == "!" || character == "?") end();
    }
    end();
    return out;
}

std::string TypingHistoryIndex::passage(std::string_view text, const std::unordered_set<std::string>& terms,
                                        int maxCharacters) {
    const std::vector<std::string> list = sentences(text);
    if (list.empty()) return {};
    std::vector<int> hits(list.size(), 0);
    std::vector<int> lengths(list.size(), 0);
    std::size_t best = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (const std::string& term : tokens(list[i]))
            if (terms.contains(term)) ++hits[i];
        lengths[i] = static_cast<int>(platform::text::graphemeCount(list[i]));
        if (hits[i] > hits[best]) best = i;
    }
    std::size_t first = best, last = best;
    long length = lengths[best];
    const long budget = maxCharacters;
    while (true) {
        const bool leftFits = first > 0 && length + lengths[first - 1] + 1 <= budget;
        const bool rightFits = last + 1 < list.size() && length + lengths[last + 1] + 1 <= budget;
        if (!leftFits && !rightFits) break;
        bool takeRight = rightFits;
        if (leftFits && rightFits) takeRight = hits[last + 1] >= hits[first - 1];
        if (takeRight) {
            ++last;
            length += lengths[last] + 1;
        } else {
            --first;
            length += lengths[first] + 1;
        }
    }
    std::string joined;
    for (std::size_t i = first; i <= last; ++i) {
        if (i > first) joined.push_back(' ');
        joined += list[i];
    }
    if (budget >= 0 && static_cast<long>(platform::text::graphemeCount(joined)) > budget) {
        std::string cut(platform::text::prefixGraphemes(joined, static_cast<std::size_t>(budget)));
        if (auto blank = cut.find_last_of(" \t"); blank != std::string::npos) cut.erase(blank);
        return cut;
    }
    return joined;
}

std::vector<std::string> TypingHistoryIndex::passages(const std::vector<Candidate>& candidates,
                                                      std::string_view excluding, int limit) {
    std::vector<std::string> result;
    const std::string_view tail =
        platform::text::trimming(platform::text::suffixGraphemes(excluding, 60), &platform::text::isWhiteSpaceScalar);
    const bool tailCounts = platform::text::graphemeCount(tail) >= 20;
    for (const Candidate& candidate : candidates) {
        if (static_cast<int>(result.size()) >= limit) break;
        if (startsOrContainsPrefix(candidate.documentText, excluding)) continue;
        if (tailCounts && candidate.documentText.find(tail) != std::string::npos) continue;
        if (std::find(result.begin(), result.end(), candidate.passage) != result.end()) continue;
        result.push_back(candidate.passage);
    }
    return result;
}

}  // namespace dravel
