#pragma once

// Turns Cotypist's "user_inputs.json" export (a JSON array of typing rows)
// into imported typing-history records: each row redacted and trimmed as live
// recording does, dated, its application and domain cleaned, near-duplicates
// and texts that a longer text of the same application begins with removed,
// oldest first. Stateless; any thread.
//
// The input is bounded in size and read twice as it streams by, never as a
// tree: a first reading decides whether it is an export at all, holding
// nothing, so that a file of the wrong shape is refused in about the time it
// takes to read it (a file that names no text before the caret anywhere, at
// a glance); a second turns each row into a record as it comes, so that
// memory grows only with the texts that are kept. The de-duplication looks
// only at texts that can match.

#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/history/CotypistExportReader.h"
#include "Dravel/history/TypingHistoryRecord.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class CotypistExportImporter {
public:
    using Row = CotypistExportReader::Row;

    enum class ImportError {
        unrecognizedFormat,  // not a JSON list of typing rows
        tooLarge,            // more than kMaximumFileBytes
        dateOutOfRange,      // a row's date lies beyond what a stored date can hold
    };
    // A parsed date, before it is checked against the range of stored dates.
    using Instant = std::chrono::sys_time<std::chrono::milliseconds>;
    static std::string description(ImportError error);

    static constexpr std::size_t kMaximumFileBytes = 64 * 1024 * 1024;
    static constexpr std::size_t kShortestText = 20;
    static constexpr std::size_t kGroupKeyCharacters = 40;
    static constexpr double kNearDuplicateShare = 0.8;

    // The imported records, or why the bytes are no such export or cannot
    // be kept (a date beyond the range of stored dates refuses the whole
    // file). A row whose text cannot be redacted is skipped.
    static std::expected<std::vector<TypingHistoryRecord>, ImportError> records(std::string_view bytes,
                                                                               const SensitiveTextRedactor& redactor);

    // Whether the bytes are an export: not too large, a JSON array of objects
    // whose six keys hold strings or null (CotypistExportReader), and, unless
    // the list is empty, one row at least with a text before the caret. Holds
    // no more than one row at a time.
    static std::expected<void, ImportError> checkShape(std::string_view bytes);
    // The first of the four formats that reads the text, in UTC unless the
    // text carries an offset; any year from 0000 to 9999.
    static std::optional<Instant> parseDate(std::string_view text);
    static std::string normalizedBundleIdentifier(const std::optional<std::string>& identifier);
    static std::optional<std::string> normalizedDomain(const std::optional<std::string>& domain);

    // Within one group: longest first; drops a record whose terms are empty
    // or lie at least 80 % in the terms of a text already kept.
    static std::vector<TypingHistoryRecord> collapsingNearDuplicates(std::vector<TypingHistoryRecord> group);
    // Per application: drops a record whose whole text begins a longer (or
    // equal) text already kept.
    static std::vector<TypingHistoryRecord> removingPrefixDuplicates(std::vector<TypingHistoryRecord> records);
};

}  // namespace dravel
