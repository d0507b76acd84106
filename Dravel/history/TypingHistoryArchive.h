#pragma once

// The whole list of typing-history records as it is stored: compact JSON,
// {"version":1,"records":[...]}, dates as seconds since 2001-01-01 UTC. The
// vault seals this text.

#include "Dravel/history/TypingHistoryRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct TypingHistoryArchive {
    static constexpr std::int64_t kCurrentVersion = 1;

    std::int64_t version = kCurrentVersion;
    std::vector<TypingHistoryRecord> records;

    // Compact JSON; "domain" and "typedLength" only when present.
    std::string encoded() const { return encode(records, version); }
    static std::string encode(const std::vector<TypingHistoryRecord>& records,
                              std::int64_t version = kCurrentVersion);
    // All or nothing: one bad record, a missing key or a value of the wrong
    // type gives none. Any version is accepted. Unknown keys are ignored. A
    // negative "typedLength" reads as 0.
    static std::optional<TypingHistoryArchive> decode(std::string_view json);

    friend bool operator==(const TypingHistoryArchive&, const TypingHistoryArchive&) = default;
};

}  // namespace dravel
