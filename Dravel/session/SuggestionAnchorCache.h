#pragma once

#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// Where a suggestion was shown: the field key, the last 256 characters before
// the caret, and the suggestion's full text.
struct SuggestionAnchor {
    std::uint64_t identityKey = 0;
    std::string prefixTail;
    std::string fullText;
    friend bool operator==(const SuggestionAnchor&, const SuggestionAnchor&) = default;
};

// Lets a suggestion come back without asking an engine when the text before
// the caret is its anchor, or the anchor followed by characters typed along
// the suggestion; for three minutes after it was recorded. Main thread.
class SuggestionAnchorCache {
public:
    static constexpr std::size_t kTailCharacters = 256;
    static constexpr std::size_t kCapacity = 16;
    static constexpr std::chrono::seconds kMaximumAge{180};

    explicit SuggestionAnchorCache(const platform::Clock& clock) : clock_(&clock) {}

    void record(std::uint64_t identityKey, std::string_view precedingText, std::string_view fullText);
    // The part of a recorded suggestion not typed yet; never empty.
    std::optional<std::string> lookup(std::uint64_t identityKey, std::string_view precedingText);

    std::size_t count() const { return entries_.size(); }
    std::vector<SuggestionAnchor> anchors() const;

private:
    struct Entry {
        SuggestionAnchor anchor;
        platform::MonotonicTime recordedAt;
    };
    const platform::Clock* clock_;
    std::vector<Entry> entries_;  // oldest first
};

}  // namespace dravel
