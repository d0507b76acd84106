#include "Dravel/history/CotypistExportImporter.h"

#include "Dravel/history/TypingHistoryIndex.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace dravel {

namespace {

bool isImportBlank(char32_t scalar) { return scalar == ' ' || scalar == '\t'; }
bool isJSONWhiteSpace(char32_t scalar) { return scalar == ' ' || scalar == '\t' || scalar == '\n' || scalar == '\r'; }

// Reads exactly `count` digits at `at`.
std::optional<int> digitsAt(std::string_view text, std::size_t& at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool literalAt(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// One of "yyyy-MM-dd HH:mm:ss(.SSS)" or "yyyy-MM-dd'T'HH:mm:ss(.SSS)Z".
std::optional<CotypistExportImporter::Instant> parseImportDate(std::string_view text, bool withT, bool withFraction) {
    std::size_t at = 0;
    auto year = digitsAt(text, at, 4);
    if (!year || !literalAt(text, at, '-')) return std::nullopt;
    auto month = digitsAt(text, at, 2);
    if (!month || !literalAt(text, at, '-')) return std::nullopt;
    auto day = digitsAt(text, at, 2);
    if (!day || !literalAt(text, at, withT ? 'T' : ' ')) return std::nullopt;
    auto hour = digitsAt(text, at, 2);
    if (!hour || !literalAt(text, at, ':')) return std::nullopt;
    auto minute = digitsAt(text, at, 2);
    if (!minute || !literalAt(text, at, ':')) return std::nullopt;
    auto second = digitsAt(text, at, 2);
    if (!second) return std::nullopt;
    int milliseconds = 0;
    if (withFraction) {
        if (!literalAt(text, at, '.')) return std::nullopt;
        auto fraction = digitsAt(text, at, 3);
        if (!fraction) return std::nullopt;
        milliseconds = *fraction;
    }
    int offsetMinutes = 0;
    if (withT) {
        if (at < text.size() && text[at] == 'Z') {
            ++at;
        } else {
            if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
            const int sign = text[at] == '-' ? -1 : 1;
            ++at;
            auto hours = digitsAt(text, at, 2);
            if (!hours) return std::nullopt;
            literalAt(text, at, ':');
            auto minutes = digitsAt(text, at, 2);
            if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
            offsetMinutes = sign * (*hours * 60 + *minutes);
        }
    }
    if (at != text.size()) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) return std::nullopt;
    return CotypistExportImporter::Instant(std::chrono::sys_days(date)) + std::chrono::hours(*hour) +
           std::chrono::minutes(*minute) + std::chrono::seconds(*second) + std::chrono::milliseconds(milliseconds) -
           std::chrono::minutes(offsetMinutes);
}

// A row's text reaches the redactor only as far from the caret as an entry
// can keep: an entry holds at most 12,000 characters, 2,000 of them after
// the caret, and these bounds leave room for characters of many bytes and
// for a secret that stands across the entry's edge, so that what is kept
// is redacted as it would be in the whole text.
constexpr std::size_t kRowBytesBeforeCaret = 256 * 1024;
constexpr std::size_t kRowBytesAfterCaret = 64 * 1024;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last `bytes` bytes of `text` at most, from a scalar's start on.
std::string_view lastBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t at = text.size() - bytes;
    while (at < text.size() && isContinuationByte(text[at])) ++at;
    return text.substr(at);
}

// The first `bytes` bytes of `text` at most, ending before a scalar's start.
std::string_view firstBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t at = bytes;
    while (at > 0 && isContinuationByte(text[at])) --at;
    return text.substr(0, at);
}

std::string groupKey(const TypingHistoryRecord& record) {
    std::string key = record.bundleIdentifier;
    key.push_back('\x1F');
    key += platform::text::lowercased(
        platform::text::prefixGraphemes(record.text, CotypistExportImporter::kGroupKeyCharacters));
    return key;
}

}  // namespace

std::string CotypistExportImporter::description(ImportError error) {
    switch (error) {
        case ImportError::unrecognizedFormat:
            return "This file isn't a Cotypist user_inputs export (a JSON list of typing-history rows).";
        case ImportError::tooLarge:
            return "This file is too large to import (more than 64 MB).";
        case ImportError::dateOutOfRange:
            return "This file has a date before the year 1678 or after 2261, which typing history can't keep, so "
                   "nothing was imported.";
    }
    return {};
}

std::expected<void, CotypistExportImporter::ImportError> CotypistExportImporter::checkShape(std::string_view bytes) {
    if (bytes.size() > kMaximumFileBytes) return std::unexpected(ImportError::tooLarge);
    // Where the key of the text before the caret appears nowhere, not even
    // written with escapes, no row can have it: the file is an export only
    // as an empty list, which a glance tells.
    if (bytes.find("textUpToCursor") == std::string_view::npos && bytes.find('\\') == std::string_view::npos) {
        const std::string_view inner = platform::text::trimming(bytes, &isJSONWhiteSpace);
        const bool emptyList = inner.size() >= 2 && inner.front() == '[' && inner.back() == ']' &&
                               platform::text::trimming(inner.substr(1, inner.size() - 2), &isJSONWhiteSpace).empty();
        if (emptyList) return {};
        return std::unexpected(ImportError::unrecognizedFormat);
    }
    bool anyRow = false;
    bool anyTextBefore = false;
    const bool isExport = CotypistExportReader::read(bytes, [&](Row&& row) {
        anyRow = true;
        anyTextBefore = anyTextBefore || row.textUpToCursor.has_value();
        return true;
    });
    if (!isExport || (anyRow && !anyTextBefore)) return std::unexpected(ImportError::unrecognizedFormat);
    return {};
}

std::optional<CotypistExportImporter::Instant> CotypistExportImporter::parseDate(std::string_view text) {
    if (auto date = parseImportDate(text, false, true)) return date;
    if (auto date = parseImportDate(text, false, false)) return date;
    if (auto date = parseImportDate(text, true, true)) return date;
    return parseImportDate(text, true, false);
}

std::string CotypistExportImporter::normalizedBundleIdentifier(const std::optional<std::string>& identifier) {
    if (!identifier) return "unknown";
    const std::string_view trimmed = platform::text::trimming(*identifier, &isImportBlank);
    if (trimmed.empty() || trimmed == "unknown.bundle" || trimmed == "unknown") return "unknown";
    return std::string(trimmed);
}

std::optional<std::string> CotypistExportImporter::normalizedDomain(const std::optional<std::string>& domain) {
    if (!domain) return std::nullopt;
    const std::string_view trimmed = platform::text::trimming(*domain, &isImportBlank);
    if (trimmed.empty() || trimmed == "-") return std::nullopt;
    return std::string(trimmed);
}

std::expected<std::vector<TypingHistoryRecord>, CotypistExportImporter::ImportError> CotypistExportImporter::records(
    std::string_view bytes, const SensitiveTextRedactor& redactor) {
    if (auto shape = checkShape(bytes); !shape) return std::unexpected(shape.error());

    // Each row becomes a record as it is read; a group number per record
    // (groups numbered as they first appear) stands for its group.
    std::vector<TypingHistoryRecord> records;
    std::vector<std::size_t> groupOf;
    std::unordered_map<std::string, std::size_t> groupNumbers;
    std::optional<ImportError> failure;
    const platform::WallTime epoch{};
    CotypistExportReader::read(bytes, [&](Row&& row) {
        // Too short to keep: what the redactor replaces is longer than its
        // mark, so redaction cannot make such a text long enough.
        const std::size_t bytesBefore = row.textUpToCursor ? row.textUpToCursor->size() : 0;
        const std::size_t bytesAfter = row.textAfterCursor ? row.textAfterCursor->size() : 0;
        if (bytesBefore + bytesAfter < kShortestText) return true;
        auto sanitized = redactor.sanitizedHistoryText(
            lastBytes(row.textUpToCursor ? std::string_view(*row.textUpToCursor) : std::string_view(),
                      kRowBytesBeforeCaret),
            firstBytes(row.textAfterCursor ? std::string_view(*row.textAfterCursor) : std::string_view(),
                       kRowBytesAfterCaret));
        if (!sanitized) return true;  // fails closed: text that cannot be redacted is not stored
        const std::string_view trimmed = platform::text::trimming(sanitized->text, &platform::text::isWhiteSpaceScalar);
        if (trimmed.size() < kShortestText || platform::text::graphemeCount(trimmed) < kShortestText) return true;
        TypingHistoryRecord record;
        record.id = platform::Uuid::random();
        record.bundleIdentifier = normalizedBundleIdentifier(row.appBundleIdentifier);
        // A date the history cannot hold refuses the file: kept, it would
        // have to be some other date.
        const auto created = row.createdAt ? parseDate(*row.createdAt) : std::nullopt;
        const auto createdAt = created ? platform::wallTime(*created) : std::optional(epoch);
        const auto updated = row.updatedAt ? parseDate(*row.updatedAt) : std::nullopt;
        const auto updatedAt =
            updated ? platform::wallTime(*updated)
                    : (createdAt ? std::optional(typingHistoryDate(*createdAt)) : std::nullopt);
        if (!createdAt || !updatedAt) {
            failure = ImportError::dateOutOfRange;
            return false;
        }
        record.createdAt = typingHistoryDate(*createdAt);
        record.updatedAt = typingHistoryDate(*updatedAt);
        record.domain = normalizedDomain(row.domain);
        record.text = std::move(sanitized->text);
        record.source = TypingHistoryRecord::Source::imported;
        record.typedLength = std::max<std::int64_t>(0, sanitized->typedLength);
        const auto [it, inserted] = groupNumbers.try_emplace(groupKey(record), groupNumbers.size());
        groupOf.push_back(it->second);
        records.push_back(std::move(record));
        return true;
    });
    if (failure) return std::unexpected(*failure);
    groupNumbers = {};

    // The groups in the order they first appear, each in file order.
    std::vector<std::size_t> byGroup(records.size());
    for (std::size_t i = 0; i < byGroup.size(); ++i) byGroup[i] = i;
    std::stable_sort(byGroup.begin(), byGroup.end(),
                     [&](std::size_t a, std::size_t b) { return groupOf[a] < groupOf[b]; });
    std::vector<TypingHistoryRecord> survivors;
    for (std::size_t start = 0; start < byGroup.size();) {
        std::size_t end = start;
        std::vector<TypingHistoryRecord> group;
        while (end < byGroup.size() && groupOf[byGroup[end]] == groupOf[byGroup[start]])
            group.push_back(std::move(records[byGroup[end++]]));
        for (TypingHistoryRecord& record : collapsingNearDuplicates(std::move(group)))
            survivors.push_back(std::move(record));
        start = end;
    }
    records = {};
    std::vector<TypingHistoryRecord> result = removingPrefixDuplicates(std::move(survivors));
    std::stable_sort(result.begin(), result.end(),
                     [](const TypingHistoryRecord& a, const TypingHistoryRecord& b) { return a.createdAt < b.createdAt; });
    return result;
}

std::vector<TypingHistoryRecord> CotypistExportImporter::collapsingNearDuplicates(
    std::vector<TypingHistoryRecord> group) {
    if (group.size() < 2) return group;
    std::vector<std::size_t> lengths(group.size());
    std::vector<std::size_t> order(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        lengths[i] = platform::text::graphemeCount(group[i].text);
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });

    // Terms become numbers; each survivor's terms are a sorted list, and each
    // term lists the survivors that hold it.
    std::unordered_map<std::string, std::int32_t> termNumbers;
    std::vector<std::vector<std::int32_t>> survivorTerms;
    std::vector<std::vector<std::int32_t>> holders;  // term number -> survivors
    std::vector<TypingHistoryRecord> kept;
    std::vector<std::int32_t> terms;
    std::vector<std::size_t> hits;  // survivor -> probe terms it holds (zero between records)
    std::vector<std::int32_t> touched;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        TypingHistoryRecord& record = group[order[rank]];
        terms.clear();
        for (std::string& token : TypingHistoryIndex::tokens(record.text)) {
            auto [it, inserted] = termNumbers.try_emplace(std::move(token), static_cast<std::int32_t>(holders.size()));
            if (inserted) holders.emplace_back();
            terms.push_back(it->second);
        }
        std::sort(terms.begin(), terms.end());
        terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
        if (rank > 0) {
            if (terms.empty()) continue;
            // A survivor holding at least 80 % of the terms misses at most
            // `allowedMissing` of them, so it holds at least `probe.size() -
            // allowedMissing` of any `probe` terms: the rarest few are
            // counted, and only survivors with enough of them are compared.
            const std::size_t needed = static_cast<std::size_t>(
                std::ceil(kNearDuplicateShare * static_cast<double>(terms.size()) - 1e-9));
            const std::size_t allowedMissing = terms.size() - needed;
            std::vector<std::int32_t> probe = terms;
            std::sort(probe.begin(), probe.end(), [&](std::int32_t a, std::int32_t b) {
                return holders[static_cast<std::size_t>(a)].size() < holders[static_cast<std::size_t>(b)].size();
            });
            probe.resize(std::min(probe.size(), allowedMissing + std::min<std::size_t>(3, needed)));
            const std::size_t requiredHits = probe.size() - allowedMissing;
            touched.clear();
            for (std::int32_t term : probe) {
                for (std::int32_t survivor : holders[static_cast<std::size_t>(term)])
                    if (hits[static_cast<std::size_t>(survivor)]++ == 0) touched.push_back(survivor);
            }
            bool duplicate = false;
            for (std::int32_t survivor : touched) {
                const bool candidate = hits[static_cast<std::size_t>(survivor)] >= requiredHits;
                hits[static_cast<std::size_t>(survivor)] = 0;
                if (duplicate || !candidate) continue;
                const auto& theirs = survivorTerms[static_cast<std::size_t>(survivor)];
                std::size_t shared = 0, missing = 0;
                for (std::int32_t t : terms) {
                    if (std::binary_search(theirs.begin(), theirs.end(), t)) {
                        ++shared;
                    } else if (++missing > allowedMissing) {
                        break;  // too many terms missing already
                    }
                }
                if (missing <= allowedMissing &&
                    static_cast<double>(shared) / static_cast<double>(terms.size()) >= kNearDuplicateShare)
                    duplicate = true;
            }
            if (duplicate) continue;
        }
        const auto number = static_cast<std::int32_t>(kept.size());
        for (std::int32_t term : terms) holders[static_cast<std::size_t>(term)].push_back(number);
        survivorTerms.push_back(terms);
        hits.push_back(0);
        kept.push_back(std::move(record));
    }
    return kept;
}

std::vector<TypingHistoryRecord> CotypistExportImporter::removingPrefixDuplicates(
    std::vector<TypingHistoryRecord> records) {
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<std::size_t>> byApplication;
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto [it, inserted] = byApplication.try_emplace(records[i].bundleIdentifier);
        if (inserted) order.push_back(records[i].bundleIdentifier);
        it->second.push_back(i);
    }
    std::vector<TypingHistoryRecord> result;
    result.reserve(records.size());
    for (const std::string& application : order) {
        std::vector<std::size_t>& members = byApplication[application];
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return records[a].text.size() > records[b].text.size();
        });
        // Texts kept so far, in byte order: every text that begins with R
        // follows R directly in that order.
        std::set<std::string_view> kept;
        std::vector<std::size_t> keptMembers;
        for (std::size_t member : members) {
            const std::string_view text = records[member].text;
            bool covered = false;
            for (auto it = kept.lower_bound(text); it != kept.end() && it->starts_with(text); ++it) {
                if (platform::text::hasGraphemePrefix(*it, text)) {
                    covered = true;
                    break;
                }
            }
            if (covered) continue;
            kept.insert(text);
            keptMembers.push_back(member);
        }
        for (std::size_t member : keptMembers) result.push_back(std::move(records[member]));
    }
    return result;
}

}  // namespace dravel
