#pragma once

#include "Dravel/input/InputMonitor.h"
#include "Platform/events/Events.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dravel {

enum class InlineCaptureArrow { up, down, left, right };

// A key-down as an inline capture (macro or emoji) reads it.
struct InlineCaptureKey {
    enum class Kind { character, arrow, backspace, acceptKey, escape, other };

    Kind kind = Kind::other;
    std::string character;                          // `character`: one character, not a line break
    InlineCaptureArrow arrow = InlineCaptureArrow::up;  // `arrow`

    static InlineCaptureKey makeCharacter(std::string text) { return {Kind::character, std::move(text), {}}; }
    static InlineCaptureKey makeArrow(InlineCaptureArrow direction) { return {Kind::arrow, {}, direction}; }
    static InlineCaptureKey make(Kind kind) { return {kind, {}, {}}; }

    // Command or Control chords are `other`; the accept-word binding is
    // `acceptKey`; Return, keypad Enter, forward delete and Option-Delete are
    // `other`; Delete, Escape and the arrows by their key codes; else one
    // character that is not a line break, or `other`.
    static InlineCaptureKey classify(std::uint16_t keyCode, std::string_view characters, platform::EventFlags flags,
                                     const InlineCommandInputIntercepting& keySource);

    friend bool operator==(const InlineCaptureKey&, const InlineCaptureKey&) = default;
};

// A feature's verdict on the last key it claimed: whether the accept tap
// swallows the key with this code.
struct InlineCaptureKeyDecision {
    std::uint16_t keyCode = 0;
    bool consume = false;
    friend bool operator==(const InlineCaptureKeyDecision&, const InlineCaptureKeyDecision&) = default;
};

}  // namespace dravel
