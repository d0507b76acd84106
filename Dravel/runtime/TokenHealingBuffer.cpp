#include "Dravel/runtime/TokenHealingBuffer.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {
namespace {

namespace text = platform::text;

// A token piece may end inside a character, so only its CR and LF bytes
// count as line breaks.
bool holdsCarriageReturnOrLineFeed(std::string_view piece) {
    return piece.find_first_of("\r\n") != std::string_view::npos;
}

enum class UTF8Form { wellFormed, incomplete, malformed };

// Strict UTF-8 (no overlongs, surrogates or values past U+10FFFF): well
// formed, well formed but for a last character whose bytes have not all come
// yet, or malformed whatever bytes follow.
UTF8Form utf8Form(std::string_view s) {
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return UTF8Form::malformed;
        }
        const std::size_t present = std::min(length, s.size() - i);
        if (present > 1 && (byte(i + 1) < low || byte(i + 1) > high)) return UTF8Form::malformed;
        for (std::size_t k = 2; k < present; ++k) {
            if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return UTF8Form::malformed;
        }
        if (present < length) return UTF8Form::incomplete;
        i += length;
    }
    return UTF8Form::wellFormed;
}

// The UTF-8 length of the prompt's trailing word: from just after the last
// line break, or from the last other whitespace character (which belongs to
// the word), or the whole prompt. Walks back by characters, and stops as soon
// as the word is known to be longer than `limit` bytes (then returns limit + 1).
std::size_t trailingWordLength(std::string_view prompt, std::size_t limit) {
    std::string_view rest = prompt;
    while (!rest.empty()) {
        const std::string_view character = text::lastGrapheme(rest);
        const char32_t scalar = text::firstScalar(character);
        if (text::contains(text::CharacterSet::whitespacesAndNewlines, scalar) || text::isLineBreakScalar(scalar)) {
            const std::size_t wordStart =
                text::isLineBreakScalar(scalar) ? rest.size() : rest.size() - character.size();
            return prompt.size() - wordStart;
        }
        rest.remove_suffix(character.size());
        if (prompt.size() - rest.size() > limit) return limit + 1;
    }
    return prompt.size();
}

}  // namespace

TokenHealingBuffer::HealedPrompt TokenHealingBuffer::healPromptTail(std::string_view prompt,
                                                                    std::vector<std::int32_t> tokens,
                                                                    bool singleLine, const InferenceEngine& engine) {
    HealedPrompt result{std::move(tokens), {}, {}};
    if (result.tokens.size() < 2) return result;
    const auto qualifies = [&](const std::string& piece) {
        return !piece.empty() && piece.size() <= maximumPrefixBytes && prompt.ends_with(piece) &&
               !(singleLine && holdsCarriageReturnOrLineFeed(piece));
    };
    // Tokens are taken back by lowering `kept`; they leave the list at the end.
    std::size_t kept = result.tokens.size();
    const auto finish = [&result, &kept](std::string healing) {
        result.takenBack.assign(result.tokens.begin() + static_cast<std::ptrdiff_t>(kept), result.tokens.end());
        result.tokens.resize(kept);
        result.healingPrefix = std::move(healing);
        return std::move(result);
    };
    std::string healing = engine.tokenPiece(result.tokens[kept - 1]);
    if (!qualifies(healing)) return result;
    --kept;

    const std::string_view last = text::lastGrapheme(prompt);
    if (!isAlphanumericCharacter(last)) return finish(std::move(healing));
    const std::size_t word = trailingWordLength(prompt, maximumPrefixBytes);
    if (word > maximumPrefixBytes || healing.size() >= word) return finish(std::move(healing));
    while (healing.size() < word) {
        if (kept < 2) break;
        const std::string piece = engine.tokenPiece(result.tokens[kept - 1]);
        if (piece.empty()) break;
        std::string candidate = piece + healing;
        if (!qualifies(candidate)) break;
        --kept;
        healing = std::move(candidate);
    }
    return finish(std::move(healing));
}

TokenHealingBuffer::TokenHealingBuffer(std::string healingPrefix) : prefix_(std::move(healingPrefix)) {}

TokenHealingBuffer::Replay TokenHealingBuffer::replay(std::string_view piece) {
    const std::string_view remaining = remainingReplay();
    const std::size_t overlap = std::min(piece.size(), remaining.size());
    if (piece.substr(0, overlap) != remaining.substr(0, overlap)) {
        hasReplayMismatch_ = true;
        visibleBytes_.clear();
        text_.clear();
        return Replay::mismatch;
    }
    replayed_ += overlap;
    if (replayFinished() && piece.size() > overlap) {
        visibleBytes_.append(piece.substr(overlap));
        switch (utf8Form(visibleBytes_)) {
            case UTF8Form::wellFormed:
                text_ = visibleBytes_;
                return Replay::newText;
            case UTF8Form::malformed:
                return Replay::malformed;
            case UTF8Form::incomplete:
                break;
        }
    }
    return Replay::progressed;
}

}  // namespace dravel
