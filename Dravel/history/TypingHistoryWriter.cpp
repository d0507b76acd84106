#include "Dravel/history/TypingHistoryWriter.h"

#include <algorithm>

namespace dravel {

std::expected<void, TypingHistoryVaultError> TypingHistoryWriter::write(const std::vector<TypingHistoryRecord>& records,
                                                                        std::int64_t generation,
                                                                        std::int64_t sequence) {
    std::lock_guard guard(lock_);
    if (generation < minimumGeneration_ || sequence <= lastWrittenSequence_) return {};
    auto saved = vault_.save(records);
    if (!saved) return saved;
    lastWrittenSequence_ = sequence;
    return {};
}

std::expected<void, TypingHistoryVaultError> TypingHistoryWriter::deleteAll(std::int64_t generation) {
    std::lock_guard guard(lock_);
    minimumGeneration_ = std::max(minimumGeneration_, generation);
    return vault_.deleteAll();
}

std::int64_t TypingHistoryWriter::minimumGeneration() const {
    std::lock_guard guard(lock_);
    return minimumGeneration_;
}

std::int64_t TypingHistoryWriter::lastWrittenSequence() const {
    std::lock_guard guard(lock_);
    return lastWrittenSequence_;
}

}  // namespace dravel
