#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace dravel {

// Where a typing demo is: so many characters typed, the suggestion offered,
// or the suggestion accepted.
struct DemoTypingPhase {
    enum class Kind { typing, offered, accepted };
    Kind kind = Kind::typing;
    int count = 0;  // typing only

    static DemoTypingPhase typing(int count) { return {Kind::typing, count}; }
    static DemoTypingPhase offered() { return {Kind::offered, 0}; }
    static DemoTypingPhase accepted() { return {Kind::accepted, 0}; }
    friend bool operator==(const DemoTypingPhase& a, const DemoTypingPhase& b) {
        return a.kind == b.kind && (a.kind != Kind::typing || a.count == b.count);
    }
};

// The script every typing demo plays: holds in whole milliseconds,
// animations in seconds.
struct DemoTypingTimeline {
    std::uint64_t startDelayMilliseconds = 0;
    std::uint64_t emptyHoldMilliseconds = 0;
    std::uint64_t perCharacterMilliseconds = 0;
    std::uint64_t pauseBeforeOfferMilliseconds = 0;
    double offerAnimationDuration = 0;
    std::uint64_t offerHoldMilliseconds = 0;
    double acceptAnimationDuration = 0;
    std::uint64_t acceptedHoldMilliseconds = 0;
    double resetAnimationDuration = 0;
    std::uint64_t resetHoldMilliseconds = 0;

    struct Step {
        DemoTypingPhase phase;
        std::optional<double> animationDuration;  // none: the phase changes at once
        std::uint64_t holdMilliseconds = 0;
        friend bool operator==(const Step&, const Step&) = default;
    };

    // One cycle for `characterCount` typed characters: the empty field, each
    // character, the offer, the acceptance and the reset to an empty field
    // (n + 4 steps; 4 when n is 0 or less).
    std::vector<Step> steps(int characterCount) const;
    // The sum of one cycle's holds.
    std::uint64_t cycleMilliseconds(int characterCount) const;
    friend bool operator==(const DemoTypingTimeline&, const DemoTypingTimeline&) = default;
};

}  // namespace dravel
