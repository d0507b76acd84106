#pragma once

#include "Dravel/runtime/inference/InferenceEngine.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// Token healing on the runtime side: chooses the healing prefix from the end of
// a prompt, and, during one decode, replays that prefix against the generated
// pieces and collects what comes after it.
class TokenHealingBuffer {
public:
    static constexpr std::size_t maximumPrefixBytes = 16;

    struct HealedPrompt {
        std::vector<std::int32_t> tokens;  // the prompt tokens to decode
        std::string healingPrefix;         // the exact tail of the prompt's bytes that was taken back
        std::vector<std::int32_t> takenBack;  // the tokens it was taken from, in order
    };

    // Takes the last token(s) back out of the prompt, growing towards the whole
    // trailing word (with its leading space or tab) while it is at most 16 bytes.
    // At least one token always stays.
    static HealedPrompt healPromptTail(std::string_view prompt, std::vector<std::int32_t> tokens, bool singleLine,
                                       const InferenceEngine& engine);

    enum class Replay {
        progressed,  // no new visible text (still replaying, or a character is incomplete)
        newText,     // `text()` grew
        mismatch,    // the piece disagrees with the healing prefix
        malformed,   // the bytes after the prefix can never become well-formed UTF-8
    };

    explicit TokenHealingBuffer(std::string healingPrefix);

    Replay replay(std::string_view piece);

    std::string_view remainingReplay() const { return std::string_view(prefix_).substr(replayed_); }
    bool replayFinished() const { return replayed_ == prefix_.size(); }
    const std::string& visibleBytes() const { return visibleBytes_; }
    const std::string& text() const { return text_; }
    bool hasReplayMismatch() const { return hasReplayMismatch_; }

private:
    std::string prefix_;
    std::size_t replayed_ = 0;
    std::string visibleBytes_;
    std::string text_;
    bool hasReplayMismatch_ = false;
};

}  // namespace dravel
