#include "Dravel/writing/SymSpell.h"

#include "Dravel/history/DictionaryLines.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace dravel {

namespace text = platform::text;

namespace {

using dictionary_lines::parseSignedInteger;

// The characters of a text; ASCII text is split without segmentation.
std::vector<std::string_view> characters(std::string_view s) {
    if (text::isASCII(s)) {
        std::vector<std::string_view> out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s.substr(i, 1));
        return out;
    }
    return text::graphemes(s);
}

bool sameCharacter(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (a.size() == 1 && b.size() == 1) return false;
    return text::canonicallyEquivalent(a, b);
}

std::string joined(const std::vector<std::string_view>& parts, std::size_t skip, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        if (i != skip) out.append(parts[i]);
    return out;
}

}  // namespace

SymSpell::SymSpell(std::int64_t maxDictionaryEditDistance, std::int64_t prefixLength)
    : maxDictionaryEditDistance_(maxDictionaryEditDistance), prefixLength_(prefixLength) {}

bool SymSpell::load(std::string_view dictionaryText, const platform::CancellationToken& cancellation) {
    constexpr std::size_t kLinesBetweenChecks = 256;
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start <= dictionaryText.size()) {
        if (++lines % kLinesBetweenChecks == 0 && cancellation.isCancelled()) return false;
        std::size_t end = dictionaryText.find('\n', start);
        if (end == std::string_view::npos) end = dictionaryText.size();
        std::string_view line = dictionaryText.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::string_view fields[2];
        std::size_t found = 0;
        std::size_t i = 0;
        while (i < line.size() && found < 2) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            std::size_t fieldStart = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            if (i > fieldStart) fields[found++] = line.substr(fieldStart, i - fieldStart);
        }
        if (found < 2) continue;
        auto count = parseSignedInteger(fields[1]);
        if (!count) continue;
        addWord(fields[0], *count);
    }
    foldWaitingDeletes();
    return true;
}

void SymSpell::addWord(std::string_view word, std::int64_t count) {
    if (count <= 0) return;
    std::string key(word);
    if (words_.contains(key)) return;
    if (wordsList_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
    auto length = static_cast<std::int64_t>(characters(word).size());
    words_.emplace(key, count);
    auto index = static_cast<std::int32_t>(wordsList_.size());
    wordsList_.push_back(key);
    wordLengths_.push_back(static_cast<std::int32_t>(length));
    maxDictionaryWordLength_ = std::max(maxDictionaryWordLength_, length);
    // Folding each time the waiting pairs outnumber the sorted ones keeps
    // the work of adding words one by one linear overall and the waiting
    // list (which lookups scan) no longer than the rest; reserved at that
    // length (a word files a few dozen pairs at most), it seldom regrows.
    constexpr std::size_t kFewestToFold = 4096;
    const std::size_t foldAt = std::max(kFewestToFold, deleteWordIndices_.size());
    if (waitingDeletes_.capacity() == 0) waitingDeletes_.reserve(foldAt + 64);
    for (const auto& variant : deleteVariants(word)) waitingDeletes_.push_back({deleteHash(variant), index});
    if (waitingDeletes_.size() >= foldAt) foldWaitingDeletes();
}

void SymSpell::foldWaitingDeletes() {
    if (waitingDeletes_.empty()) return;
    // Word indices only grow, so ordering the pairs by (hash, index) keeps
    // each bucket in the order its words were added, and every sorted
    // index comes before every waiting one.
    std::sort(waitingDeletes_.begin(), waitingDeletes_.end());
    const std::size_t bucketCount = deleteHashes_.size();
    // The smaller of the next sorted and the next waiting hash.
    const auto nextHash = [&](std::size_t bucket, std::size_t waiting) {
        if (waiting == waitingDeletes_.size()) return deleteHashes_[bucket];
        if (bucket == bucketCount) return waitingDeletes_[waiting].hash;
        return std::min(deleteHashes_[bucket], waitingDeletes_[waiting].hash);
    };
    // Counted first, so that each array is allocated once at its length.
    std::size_t distinct = 0;
    for (std::size_t bucket = 0, waiting = 0; bucket < bucketCount || waiting < waitingDeletes_.size(); ++distinct) {
        const std::int64_t hash = nextHash(bucket, waiting);
        if (bucket < bucketCount && deleteHashes_[bucket] == hash) ++bucket;
        while (waiting < waitingDeletes_.size() && waitingDeletes_[waiting].hash == hash) ++waiting;
    }
    std::vector<std::int64_t> hashes;
    std::vector<std::uint32_t> starts;
    std::vector<std::int32_t> indices;
    hashes.reserve(distinct);
    starts.reserve(distinct + 1);
    indices.reserve(deleteWordIndices_.size() + waitingDeletes_.size());
    std::size_t bucket = 0, waiting = 0;
    while (bucket < bucketCount || waiting < waitingDeletes_.size()) {
        const std::int64_t hash = nextHash(bucket, waiting);
        hashes.push_back(hash);
        starts.push_back(static_cast<std::uint32_t>(indices.size()));
        if (bucket < bucketCount && deleteHashes_[bucket] == hash) {
            indices.insert(indices.end(), deleteWordIndices_.begin() + deleteStarts_[bucket],
                           deleteWordIndices_.begin() + deleteStarts_[bucket + 1]);
            ++bucket;
        }
        for (; waiting < waitingDeletes_.size() && waitingDeletes_[waiting].hash == hash; ++waiting)
            indices.push_back(waitingDeletes_[waiting].wordIndex);
    }
    starts.push_back(static_cast<std::uint32_t>(indices.size()));
    std::vector<FiledDelete>().swap(waitingDeletes_);
    deleteHashes_ = std::move(hashes);
    deleteStarts_ = std::move(starts);
    deleteWordIndices_ = std::move(indices);
}

template <class Visit>
void SymSpell::forEachFiledWord(std::int64_t hash, Visit visit) const {
    auto found = std::lower_bound(deleteHashes_.begin(), deleteHashes_.end(), hash);
    if (found != deleteHashes_.end() && *found == hash) {
        const auto bucket = static_cast<std::size_t>(found - deleteHashes_.begin());
        for (std::uint32_t i = deleteStarts_[bucket]; i < deleteStarts_[bucket + 1]; ++i) visit(deleteWordIndices_[i]);
    }
    for (const auto& filed : waitingDeletes_)
        if (filed.hash == hash) visit(filed.wordIndex);
}

std::vector<std::int32_t> SymSpell::deleteBucket(std::int64_t hash) const {
    std::vector<std::int32_t> indices;
    forEachFiledWord(hash, [&](std::int32_t index) { indices.push_back(index); });
    return indices;
}

std::unordered_set<std::string> SymSpell::deleteVariants(std::string_view word) const {
    std::unordered_set<std::string> variants;
    auto parts = characters(word);
    if (static_cast<std::int64_t>(parts.size()) <= maxDictionaryEditDistance_) variants.insert(std::string());
    std::size_t keyLength = std::min(parts.size(), static_cast<std::size_t>(std::max<std::int64_t>(prefixLength_, 0)));
    std::string key = joined(parts, keyLength, keyLength);
    variants.insert(key);
    collectDeletes(key, 0, variants);
    return variants;
}

void SymSpell::collectDeletes(const std::string& source, std::int64_t distance,
                              std::unordered_set<std::string>& into) const {
    std::int64_t next = distance + 1;
    auto parts = characters(source);
    if (parts.size() < 2) return;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string removed = joined(parts, i, parts.size());
        if (into.insert(removed).second && next < maxDictionaryEditDistance_) collectDeletes(removed, next, into);
    }
}

std::int64_t SymSpell::deleteHash(std::string_view s) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : s) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return static_cast<std::int64_t>(hash);
}

namespace {

// The bounded optimal string alignment distance over two sequences of
// characters, compared with `same`.
template <class Source, class Target, class Same>
std::int64_t boundedAlignmentDistance(const Source& source, const Target& target, std::int64_t limit, Same same) {
    auto n = static_cast<std::int64_t>(source.size());
    auto m = static_cast<std::int64_t>(target.size());
    if (n == 0) return m > limit ? -1 : m;
    if (m == 0) return n > limit ? -1 : n;
    if (std::abs(n - m) > limit) return -1;

    std::vector<std::int64_t> twoBack(static_cast<std::size_t>(m + 1), 0);
    std::vector<std::int64_t> previous(static_cast<std::size_t>(m + 1));
    std::vector<std::int64_t> current(static_cast<std::size_t>(m + 1));
    for (std::int64_t j = 0; j <= m; ++j) previous[static_cast<std::size_t>(j)] = j;
    for (std::int64_t i = 1; i <= n; ++i) {
        current[0] = i;
        std::int64_t rowMinimum = current[0];
        const auto& s = source[static_cast<std::size_t>(i - 1)];
        for (std::int64_t j = 1; j <= m; ++j) {
            auto uj = static_cast<std::size_t>(j);
            const auto& t = target[uj - 1];
            std::int64_t cost = same(s, t) ? 0 : 1;
            std::int64_t value = std::min({previous[uj - 1] + cost, previous[uj] + 1, current[uj - 1] + 1});
            if (i > 1 && j > 1 && same(s, target[uj - 2]) && same(source[static_cast<std::size_t>(i - 2)], t))
                value = std::min(value, twoBack[uj - 2] + cost);
            current[uj] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (rowMinimum > limit) return -1;
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    std::int64_t result = previous[static_cast<std::size_t>(m)];
    return result > limit ? -1 : result;
}

}  // namespace

std::int64_t SymSpell::editDistance(std::string_view sourceText, std::string_view targetText, std::int64_t limit) {
    // ASCII text: one byte is one character, compared as it is.
    if (text::isASCII(sourceText) && text::isASCII(targetText))
        return boundedAlignmentDistance(sourceText, targetText, limit, [](char a, char b) { return a == b; });
    return boundedAlignmentDistance(characters(sourceText), characters(targetText), limit, sameCharacter);
}

std::vector<SymSpellSuggestion> SymSpell::lookup(std::string_view input, std::optional<std::int64_t> maxEditDistance) const {
    std::int64_t maximum = std::min(maxEditDistance.value_or(maxDictionaryEditDistance_), maxDictionaryEditDistance_);
    auto inputParts = characters(input);
    auto inputLength = static_cast<std::int64_t>(inputParts.size());
    if (inputLength - maximum > maxDictionaryWordLength_) return {};
    std::string inputText(input);
    if (auto it = words_.find(inputText); it != words_.end()) return {{inputText, 0, it->second}};
    if (maximum <= 0) return {};

    // Word indices: the words are distinct, and the input is skipped apart.
    std::unordered_set<std::int32_t> consideredWords;
    std::unordered_set<std::string> consideredDeletes;
    std::vector<SymSpellSuggestion> suggestions;
    std::size_t prefixCount =
        std::min(inputParts.size(), static_cast<std::size_t>(std::max<std::int64_t>(prefixLength_, 0)));
    std::vector<std::string> candidates{joined(inputParts, prefixCount, prefixCount)};
    auto inputPrefixLength = static_cast<std::int64_t>(prefixCount);

    for (std::size_t c = 0; c < candidates.size(); ++c) {
        std::string candidate = candidates[c];
        forEachFiledWord(deleteHash(candidate), [&](std::int32_t index) {
            const std::string& word = wordsList_[static_cast<std::size_t>(index)];
            if (word == inputText) return;
            if (std::abs(wordLengths_[static_cast<std::size_t>(index)] - inputLength) > maximum) return;
            if (!consideredWords.insert(index).second) return;
            std::int64_t distance = editDistance(inputText, word, maximum);
            if (distance == -1) return;
            suggestions.push_back({word, distance, words_.at(word)});
        });
        auto candidateParts = characters(candidate);
        auto candidateLength = static_cast<std::int64_t>(candidateParts.size());
        if (inputPrefixLength - candidateLength < maximum && candidateLength <= prefixLength_) {
            for (std::size_t i = 0; i < candidateParts.size(); ++i) {
                std::string removed = joined(candidateParts, i, candidateParts.size());
                if (consideredDeletes.insert(removed).second) candidates.push_back(std::move(removed));
            }
        }
    }
    if (suggestions.size() > 1)
        std::stable_sort(suggestions.begin(), suggestions.end(), [](const auto& a, const auto& b) {
            if (a.distance != b.distance) return a.distance < b.distance;
            return a.count > b.count;
        });
    return suggestions;
}

}  // namespace dravel
