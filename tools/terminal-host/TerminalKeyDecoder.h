#pragma once

#include "Platform/events/Events.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::terminal {

// One key as the simulated keyboard takes it: a macOS virtual key code, the
// modifier flags and the characters it types; the request to quit; or text
// the terminal pasted (in `text`, line ends as "\n").
struct KeyStroke {
    enum class Kind { key, quit, paste };
    Kind kind = Kind::key;
    std::uint16_t keyCode = 0;
    platform::EventFlags flags = 0;
    std::string text;

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// Virtual key codes of the keys the terminal can send.
namespace keycode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t grave = 50;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t home = 115;
inline constexpr std::uint16_t pageUp = 116;
inline constexpr std::uint16_t forwardDelete = 117;
inline constexpr std::uint16_t end = 119;
inline constexpr std::uint16_t pageDown = 121;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
}  // namespace keycode

// Turns the bytes a terminal in raw mode sends into key strokes: UTF-8 text
// (one stroke per character, ASCII with the key code and Shift of the US
// layout), Tab, Return, Backspace/DEL, Escape, control letters, and the
// escape sequences of the arrow and editing keys. Ctrl-C and Ctrl-D quit.
// What comes between the bracketed-paste markers is one paste, however
// long and over however many reads, never keys.
//
// A lone Escape cannot be told from the start of a sequence until more bytes
// come or none do: `feed` keeps an unfinished sequence (and an unfinished
// UTF-8 character) pending, and `flush` ends it when the caller has waited
// long enough.
class TerminalKeyDecoder {
public:
    void feed(std::string_view bytes, std::vector<KeyStroke>& out);
    // Ends what is pending: a lone Escape is the Escape key; an unfinished
    // sequence or character is dropped.
    void flush(std::vector<KeyStroke>& out);
    bool hasPending() const { return !pending_.empty() && !pasting_; }

    // The stroke of one ASCII character (printable or control).
    static KeyStroke asciiStroke(char c);

private:
    // Decodes from the front of `pending_`; returns false when more bytes are needed.
    bool decodeOne(std::vector<KeyStroke>& out);
    // Takes pasted bytes from `pending_` up to the end marker.
    bool continuePaste(std::vector<KeyStroke>& out);
    std::string pending_;
    bool pasting_ = false;
    std::string paste_;
};

}  // namespace dravel::terminal
