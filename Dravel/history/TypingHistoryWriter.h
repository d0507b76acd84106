#pragma once

// The one locked path through which the store writes or deletes the vault:
// background saves and the main thread's flush and deletion never
// interleave, a snapshot older than one already written is dropped, and a
// snapshot scheduled before a deletion never brings the history back.

#include "Dravel/history/TypingHistoryVault.h"

#include <cstdint>
#include <mutex>

namespace dravel {

class TypingHistoryWriter {
public:
    explicit TypingHistoryWriter(TypingHistoryVault vault) : vault_(std::move(vault)) {}
    TypingHistoryWriter(const TypingHistoryWriter&) = delete;
    TypingHistoryWriter& operator=(const TypingHistoryWriter&) = delete;

    // Writes unless the generation is below the last deletion's or the
    // sequence is not above the last written one (then nothing, no error).
    std::expected<void, TypingHistoryVaultError> write(const std::vector<TypingHistoryRecord>& records,
                                                       std::int64_t generation, std::int64_t sequence);
    // Blocks every older generation (even when the deletion then fails) and
    // deletes file and key.
    std::expected<void, TypingHistoryVaultError> deleteAll(std::int64_t generation);

    std::int64_t minimumGeneration() const;
    std::int64_t lastWrittenSequence() const;

private:
    const TypingHistoryVault vault_;
    mutable std::mutex lock_;
    std::int64_t minimumGeneration_ = 0;
    std::int64_t lastWrittenSequence_ = 0;
};

}  // namespace dravel
